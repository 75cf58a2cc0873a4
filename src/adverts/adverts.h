// The advert tile, the plain tile and the ad-tile spawner, registered under their class names.
#pragma once

class ScriptRegistry;

void register_adverts(ScriptRegistry& r);
