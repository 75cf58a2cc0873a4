// The tap on play to the game's first frame, on a phone's screen with the CPU slowed 4x (the
// DevTools protocol's throttling), as a slow phone plays it: ten visits (the page reloaded), a
// second after the main menu shows a tap on its play button, back to the menu through the pause
// menu's quit, and a second game. For each tap, the time from the finger's touch to the end of
// the first frame drawn with the game scene, and that frame's own main-thread time (the scene's
// load, its artwork and its first drawing). Prints the figures and fails when the median first
// game of a visit is over its bound.
//   node web/tests/load.mjs build-web [visits [ms on the menu before each tap, 1000]]
import assert from "node:assert/strict";
import {launch, open, phone, pointOf, scenes, serve, until} from "./browser.mjs";

const site = process.argv[2] || "build-web";
const taps = Number(process.argv[3]) || 10;
const lookMs = process.argv[4] === undefined ? 1000 : Number(process.argv[4]);  // the menu's time before a tap
const slowdown = 4;
const boundMs = 500;  // a tap on play shows the game within half a second on a slow phone

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const range = (xs) => `${Math.min(...xs).toFixed(0)} to ${Math.max(...xs).toFixed(0)} ms`;

// Watches the page for the next game scene: the touch's time (the first touch after the call),
// and the end of the first frame whose scene is the game's. Each frame's main-thread time is
// pushed to Module.frameMs when the frame ends; the watch listens there.
function watchForGame(game) {
  const watch = {touched: null, shown: null, frameMs: null};
  window.__loadWatch = watch;
  addEventListener("touchstart", () => { if (watch.touched === null) watch.touched = performance.now(); },
                   {capture: true, once: true});
  const times = Module.frameMs || (Module.frameMs = []);
  times.push = function (ms) {
    const n = Array.prototype.push.call(this, ms);
    if (watch.touched !== null && watch.shown === null && window.ballclimb.scene() === game) {
      watch.shown = performance.now();
      watch.frameMs = ms;
      delete this.push;
    }
    return n;
  };
}

const server = await serve(site);
const browser = await launch();
try {
  const context = await phone(browser);
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(e.message));
  // The game's own files (the store, the recordings of its games) are all read back at a visit.
  page.on("console", (m) => { if (/kept aside/.test(m.text())) problems.push(m.text()); });
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setCPUThrottlingRate", {rate: slowdown});
  await open(page, server.url);

  // One tap on play and the game's first frame; then back to the menu.
  async function tapPlay() {
    await page.waitForTimeout(lookMs);  // a player's look at the menu before the tap
    const play = await pointOf(page, "Button_play");
    await page.evaluate(watchForGame, scenes.game);
    await page.touchscreen.tap(play.x, play.y);
    await until(page, "the game's first frame", () => window.__loadWatch.shown !== null, 30);
    const watch = await page.evaluate(() => window.__loadWatch);
    const pause = await pointOf(page, "Button_pause");
    await page.touchscreen.tap(pause.x, pause.y);
    const quit = await pointOf(page, "button_quit");
    await page.touchscreen.tap(quit.x, quit.y);
    await until(page, "the main menu", (s) => window.ballclimb.scene() === s, 30, scenes.mainMenu);
    return {tap: watch.shown - watch.touched, frame: watch.frameMs};
  }
  // Each round a visit: the page opened afresh (its first game, the one a player waits for
  // most), then a second game from the same visit.
  const first = [], later = [];
  for (let i = 0; i < taps; ++i) {
    if (i > 0) {
      await page.reload();
      await until(page, "the first frame", () => window.ballclimb.timings.firstFrame !== null);
      await until(page, "the main menu", (s) => window.ballclimb.scene() === s, 60, scenes.mainMenu);
    }
    first.push(await tapPlay());
    later.push(await tapPlay());
    console.log(`  visit ${i + 1}: first game ${first[i].tap.toFixed(0)} ms to its first frame (that frame ` +
                `${first[i].frame.toFixed(0)} ms), second game ${later[i].tap.toFixed(0)} ms (${later[i].frame.toFixed(0)} ms)`);
  }
  const tapMs = first.map((t) => t.tap), frameMs = first.map((t) => t.frame);
  console.log(`play tap to the game's first frame, CPU slowed ${slowdown}x, the first game of ${taps} visits: ` +
              `median ${median(tapMs).toFixed(0)} ms (${range(tapMs)}); its first frame's main thread (the ` +
              `scene's load): median ${median(frameMs).toFixed(0)} ms (${range(frameMs)})`);
  console.log(`  the second game of a visit: median ${median(later.map((t) => t.tap)).toFixed(0)} ms ` +
              `(${range(later.map((t) => t.tap))})`);
  assert.equal(problems.length, 0, "no errors in the page: " + problems.join("; "));
  assert.ok(median(tapMs) <= boundMs, `the median tap to the game takes ${median(tapMs).toFixed(0)} ms, over ${boundMs} ms`);
  await context.close();
} finally {
  await browser.close();
  server.stop();
}
console.log("ok load");
