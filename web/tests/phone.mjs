// The web build on a phone, end to end: a phone's screen and touch in Debian's Chromium. Plays a
// game with taps on both halves and two thumbs at once, dies, keeps its coins over a reload,
// refuses a second tab on the same progress, and starts and plays again with no network.
// A screenshot of each step goes to <site>/shots/, or with UPDATE_DOCS=1 to docs/web/, the
// pictures the README shows.
//   node web/tests/phone.mjs build-web
import assert from "node:assert/strict";
import {mkdtempSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {launch, launchWithProfile, open, phone, pointOf, presses, progress, scenes, serve, shotsFolder, touchTogether, until} from "./browser.mjs";

const site = process.argv[2] || "build-web";
const shots = shotsFolder(site);

const audioState = (page) => page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext) ? Module.SDL2.audioContext.state : "none");

let step = 0;
async function shot(page, name) {
  await page.screenshot({path: `${shots}${name}.png`, scale: "css"});
  ++step;
  console.log(`ok ${step} ${name}`);
}

const server = await serve(site);
const browser = await launch();
try {
  const context = await phone(browser);
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(e.message));

  // Drawn at 1 pixel per CSS pixel: a machine of two cores drawing in software then still
  // plays at a pace where the bot below climbs (the cap itself is checked at the end).
  await open(page, `${server.url}?maxPixelRatio=1`);
  await page.evaluate(() => navigator.serviceWorker.ready);
  const before = await progress(page);
  // A phone's browser holds the sound until the first gesture; headless Chromium lets it start
  // at once, so the test holds it as a phone would, and the first tap must start it.
  await page.evaluate(() => Module.SDL2.audioContext.suspend());
  assert.equal(await audioState(page), "suspended", "the sound held before the first tap");
  await shot(page, "main_menu");

  // One tap is one press, though the browser follows it with a mouse click of its own.
  const play = await pointOf(page, "Button_play");
  const pressesBefore = await presses(page);
  await page.touchscreen.tap(play.x, play.y);
  await until(page, "the game scene", (s) => window.ballclimb.scene() === s, 10, scenes.game);
  await page.waitForTimeout(1500);  // the time in which a browser sends its click
  assert.equal(await presses(page) - pressesBefore, 1, "a tap counts once");
  assert.equal(await audioState(page), "running", "sound starts with the first tap");
  await shot(page, "game_started");

  // Steer: the left and right halves in turn, then both thumbs at once (two presses).
  const left = await pointOf(page, "left_control"), right = await pointOf(page, "right_control");
  for (let i = 0; i < 6; ++i) {
    const side = i % 2 ? right : left;
    await page.touchscreen.tap(side.x, side.y + 200);
    await page.waitForTimeout(250);
  }
  const beforeBoth = await presses(page);
  await touchTogether(page, [{x: left.x, y: left.y + 200}, {x: right.x, y: right.y + 200}]);
  await page.waitForTimeout(100);
  assert.equal(await presses(page) - beforeBoth, 2, "two fingers at once are two presses");
  await shot(page, "steering");

  // A player it does not know is refused with the ones it does: --autoplay's, the models built
  // on people among them, and each one it names is taken.
  const unknown = await page.evaluate(() => window.ballclimb.autoplay("nobody"));
  const offered = (/^no player 'nobody' \((.+)\)$/.exec(unknown) || [])[1];
  assert.ok(offered, `refused with: ${unknown}`);
  const names = offered.split(/, | or /);
  assert.ok(names.includes("first-timer"), offered);
  for (const name of names) {
    assert.equal(await page.evaluate((n) => window.ballclimb.autoplay(n), name), "", name);
    assert.equal(await page.evaluate(() => window.ballclimb.autoplay("")), "");
  }
  // A first-time player takes over (the bot's "tapper": either side at random) until a saw
  // catches the ball, a minute or so; the death panel offers a respawn. The bot waits a second
  // before it would answer the panel, and is stopped as soon as the panel is up.
  assert.equal(await page.evaluate(() => window.ballclimb.autoplay("tapper")), "");
  const bornAt = Date.now();
  try {
    await until(page, "a death", () => window.ballclimb.pointOf("no_thanks") !== null, 600);
  } catch (e) {
    await page.screenshot({path: `${shots}failure.png`, scale: "css"});
    console.log(`  no death: the page draws ${await page.evaluate(() => window.ballclimb.frameMs().length)} frames kept; ` +
                `progress ${await page.evaluate(() => window.ballclimb.exportProgress())}`);
    throw e;
  }
  console.log(`  the bot died after ${((Date.now() - bornAt) / 1000).toFixed(0)} s`);
  assert.equal(await page.evaluate(() => window.ballclimb.autoplay("")), "");
  const noThanks = await pointOf(page, "no_thanks");
  await shot(page, "death_panel");
  await page.touchscreen.tap(noThanks.x, noThanks.y);
  await until(page, "the main menu", (s) => window.ballclimb.scene() === s, 20, scenes.mainMenu);
  const afterGame = await progress(page);
  assert.equal(afterGame.game, (before.game || 0) + 1, "the game is counted");
  console.log(`  coins ${before.save_Cash || 0} -> ${afterGame.save_Cash || 0}`);
  await shot(page, "back_to_menu");

  // Everything survives a reload: the progress comes back from the browser's storage.
  await page.reload();
  await until(page, "the first frame", () => window.ballclimb.timings.firstFrame !== null);
  await until(page, "the main menu", (s) => window.ballclimb.scene() === s, 30, scenes.mainMenu);
  assert.deepEqual(await progress(page), afterGame, "the progress after a reload is the progress before it");
  await shot(page, "after_reload");

  // A second tab on the same progress does not play: it says why.
  const second = await context.newPage();
  await second.goto(server.url);
  await until(second, "the second tab's message", () => document.getElementById("message").classList.contains("shown"));
  assert.match(await second.textContent("#message"), /already open in another tab/);
  assert.equal(await second.evaluate(() => window.ballclimb.scene()), -1, "the second tab runs no game");
  await shot(second, "second_tab");
  await second.close();

  // With no network the game starts and plays from its offline copy.
  await context.setOffline(true);
  await page.reload();
  await until(page, "the first frame offline", () => window.ballclimb.timings.firstFrame !== null);
  await until(page, "the main menu offline", (s) => window.ballclimb.scene() === s, 30, scenes.mainMenu);
  assert.deepEqual(await progress(page), afterGame, "the progress offline");
  const playOffline = await pointOf(page, "Button_play");
  await page.touchscreen.tap(playOffline.x, playOffline.y);
  await until(page, "the game offline", (s) => window.ballclimb.scene() === s, 10, scenes.game);
  await page.touchscreen.tap(left.x, left.y + 200);
  await shot(page, "offline_game");

  // The page hidden (another app, the screen off): at once, with no frame to come, the game
  // pauses and its progress goes to the browser's storage. Seen again, it waits paused.
  const hiding = await page.evaluate(() => {
    const saves = Module.lasting.saveMs.length;
    Object.defineProperty(document, "hidden", {value: true, configurable: true});
    document.dispatchEvent(new Event("visibilitychange"));
    const paused = JSON.parse(window.ballclimb.exportProgress()).is_paused;
    return {saving: Module.lasting.busy || Module.lasting.saveMs.length > saves, paused};
  });
  assert.deepEqual(hiding, {saving: true, paused: 1}, "hidden: paused and saving at once");
  await page.evaluate(() => {
    Object.defineProperty(document, "hidden", {value: false, configurable: true});
    document.dispatchEvent(new Event("visibilitychange"));
  });
  await shot(page, "paused_when_hidden");

  // A damaged backup is refused and changes nothing; a good one replaces the progress, and the
  // page starts again on it (still offline).
  const refused = await page.evaluate(() => window.ballclimb.importProgress('{"save_Cash": "lots"}'));
  assert.match(refused, /save_Cash/, "a bad backup is refused, naming the key");
  await until(page, "the game on after a refused import", (s) => window.ballclimb.scene() === s, 5, scenes.game);
  // A text longer than a backup may hold, or one with a NUL inside, is refused whole, as the
  // desktop refuses it: never copied onto the game's stack (which crashed it), never cut at the NUL
  // with the front part imported.
  const kept = await progress(page);
  const long = await page.evaluate(() => window.ballclimb.importProgress('{"save_Cash": 1, "pad": "' + "x".repeat(2 << 20) + '"}'));
  assert.match(long, /more than the 1 MB/, "an over-long backup is refused by its length");
  const cut = await page.evaluate((b) => window.ballclimb.importProgress(JSON.stringify(b) + "\u0000{}"), {...kept, save_Cash: 555});
  assert.notEqual(cut, "", "a backup with a NUL inside is refused");
  await until(page, "the game on after the refused imports", (s) => window.ballclimb.scene() === s, 5, scenes.game);
  assert.deepEqual(await progress(page), kept, "the refused imports changed nothing");
  // (All of that while paused: a game in play would pick up coins between the two reads.)
  const resume = await pointOf(page, "button_continued");
  await page.touchscreen.tap(resume.x, resume.y);
  await until(page, "the pause menu to close", () => window.ballclimb.pointOf("button_continued") === null, 10);
  const backup = {...afterGame, save_Cash: 777};
  const reloaded = page.waitForEvent("load");
  assert.equal(await page.evaluate((b) => window.ballclimb.importProgress(JSON.stringify(b)), backup), "");
  await reloaded;
  await until(page, "the main menu after an import", (s) => window.ballclimb.scene() === s, 30, scenes.mainMenu);
  assert.deepEqual(await progress(page), backup, "the imported progress");
  await shot(page, "after_import");
  assert.equal(problems.length, 0, "no errors in the page: " + problems.join("; "));
  await context.close();

  // A browser that keeps no storage for the site (IndexedDB refused): the game plays on in
  // memory and says so, pointing at the backup.
  const forgetful = await phone(browser);
  await forgetful.addInitScript(() => Object.defineProperty(window, "indexedDB", {value: undefined}));
  const noStorage = await forgetful.newPage();
  await open(noStorage, `${server.url}?maxPixelRatio=1`);
  assert.match(await noStorage.textContent("#notice"), /can't be kept in this browser/);
  assert.equal(await noStorage.isVisible("#notice"), true);
  await shot(noStorage, "no_storage");
  await forgetful.close();
} finally {
  await browser.close();
}

// It can be installed: Chromium finds nothing missing (manifest, icons, service worker), in a
// profile of its own as installing needs.
const profile = mkdtempSync(join(tmpdir(), "ballclimb-profile-"));
const installing = await launchWithProfile(profile);
try {
  const page = installing.pages()[0] || await installing.newPage();
  await open(page, server.url);
  await page.evaluate(() => navigator.serviceWorker.ready);
  // A 3x screen is drawn at 2 pixels per CSS pixel.
  assert.deepEqual(await page.evaluate(() => [Module.canvas.width, Module.canvas.height]), [780, 1688], "the pixel ratio cap");
  const cdp = await installing.newCDPSession(page);
  const {installabilityErrors} = await cdp.send("Page.getInstallabilityErrors");
  assert.deepEqual(installabilityErrors, [], "installable");
  const manifest = await cdp.send("Page.getAppManifest");
  assert.deepEqual(manifest.errors, [], "the manifest has no errors");
  console.log(`ok ${++step} installable`);
} finally {
  await installing.close();
  rmSync(profile, {recursive: true, force: true});
  server.stop();
}
console.log(`all ${step} steps passed`);
