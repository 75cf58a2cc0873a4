// SDL draws a high-DPI canvas at the device's pixel ratio; the page may cap it
// (Module.maxPixelRatio), so that a 3x phone screen does not cost nine times a 1x one.
mergeInto(LibraryManager.library, {
  emscripten_get_device_pixel_ratio: function() {
    var ratio = (typeof devicePixelRatio == 'number' && devicePixelRatio) || 1.0;
    var cap = Module['maxPixelRatio'];
    return cap > 0 ? Math.min(ratio, cap) : ratio;
  },
});
