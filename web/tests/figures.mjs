// Figures of the web build (a benchmark: it prints, it does not judge):
//   download size, navigation to the first frame, frame rate and main-thread time in play at
//   several pixel ratios, the cost of a save to the browser's storage, and the wasm frame logic
//   beside the desktop build's on the same seed.
//   node web/tests/figures.mjs build-web [build-wasm/ballclimb_node.js build/ballclimb]
import {execFileSync} from "node:child_process";
import {launch, open, phone, pointOf, scenes, serve, siteBuild, until} from "./browser.mjs";
import {describe, logicRatio} from "./logic.mjs";

const [site = "build-web", wasmGame = "build-wasm/ballclimb_node.js", nativeGame = "build/ballclimb"] = process.argv.slice(2);
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s.length ? s[Math.floor(s.length / 2)] : NaN; };
const quantile = (xs, q) => { const s = [...xs].sort((a, b) => a - b); return s.length ? s[Math.min(s.length - 1, Math.floor(s.length * q))] : NaN; };
const f1 = (x) => x.toFixed(1), f2 = (x) => x.toFixed(2);

// Download: what a first visit fetches besides the small page files, the game's files as the
// site has them gzipped (a first visit measured over the wire: web/tests/update.mjs).
let total = 0;
for (const [kind, file] of Object.entries(siteBuild(site).files)) {
  total += file.gzSize;
  console.log(`download ${kind} ${file.raw}: ${(file.size / 1e6).toFixed(2)} MB, gzipped ${(file.gzSize / 1e6).toFixed(2)} MB`);
}
console.log(`download total gzipped: ${(total / 1e6).toFixed(2)} MB`);

// Taps on both halves for five seconds of play: the frame rate, the main thread's time per
// frame, and the saves to IndexedDB (each coin and each floor passed flushes the store).
async function play(browser, scale, cap, drawing) {
  const context = await phone(browser, scale);
  const page = await context.newPage();
  await open(page, `${server.url}?maxPixelRatio=${cap}`);
  const start = await pointOf(page, "Button_play");
  await page.touchscreen.tap(start.x, start.y);
  await until(page, "the game", (s) => window.ballclimb.scene() === s, 10, scenes.game);
  const left = await pointOf(page, "left_control"), right = await pointOf(page, "right_control");
  const canvas = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  await page.evaluate(() => { Module.frameMs = []; Module.lasting.saveMs = []; Module.lasting.snapshotMs = []; });
  let tapping = true;
  const taps = (async () => {
    for (let i = 0; tapping; ++i) {
      const side = i % 2 ? right : left;
      await page.touchscreen.tap(side.x, side.y + 150);
      await page.waitForTimeout(180);
    }
  })();
  const fps = await page.evaluate(() => new Promise((done) => {
    let frames = 0;
    const begun = performance.now();
    const count = () => {
      ++frames;
      if (performance.now() - begun < 5000) requestAnimationFrame(count);
      else done(frames * 1000 / (performance.now() - begun));
    };
    requestAnimationFrame(count);
  }));
  tapping = false;
  await taps;
  await page.waitForTimeout(500);  // the last save's end
  const ms = await page.evaluate(() => window.ballclimb.frameMs());
  const saves = await page.evaluate(() => window.ballclimb.saveMs());
  const snapshots = await page.evaluate(() => window.ballclimb.snapshotMs());
  console.log(`play, ${drawing} drawing, device scale ${scale}, cap ${cap} (canvas ${canvas[0]}x${canvas[1]}): ` +
              `${f1(fps)} frames/s, main thread per frame median ${f2(median(ms))} ms, 95th ${f2(quantile(ms, 0.95))} ms; ` +
              `${saves.length} saves to IndexedDB: to their end median ${f2(median(saves))} ms ` +
              `(max ${f2(Math.max(...saves))}), within the frame median ${f2(median(snapshots))} ms ` +
              `(max ${f2(Math.max(...snapshots))})`);
  await context.close();
}

const server = await serve(site);
const browser = await launch();
try {
  // Navigation to the first drawn frame: the first visit, then reloads from the warm cache.
  {
    const context = await phone(browser);
    const page = await context.newPage();
    await open(page, server.url);
    const cold = await page.evaluate(() => window.ballclimb.timings.firstFrame);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const warm = [], launchSeconds = [];
    for (let i = 0; i < 5; ++i) {
      await page.reload();
      await until(page, "the first frame", () => window.ballclimb.timings.firstFrame !== null);
      warm.push(await page.evaluate(() => window.ballclimb.timings.firstFrame));
      await until(page, "the main menu", (s) => window.ballclimb.scene() === s, 30, scenes.mainMenu);
      launchSeconds.push((await page.evaluate(() => performance.now() - window.ballclimb.timings.firstFrame)) / 1000);
    }
    console.log(`first frame: first visit ${f1(cold)} ms; warm cache median ${f1(median(warm))} ms (max ${f1(Math.max(...warm))})`);
    console.log(`launch screens, first frame to the main menu: median ${f2(median(launchSeconds))} s (the desktop's: 5.5 s of game clock)`);
    await context.close();
  }

  // Frame rate and main-thread time in play, in software drawing at several pixel ratios.
  for (const [scale, cap] of [[1, 2], [3, 1.5], [3, 2], [3, 3]]) await play(browser, scale, cap, "software");
} finally {
  await browser.close();
}
// The same on a GPU's compositing (SwiftShader's), as on a phone: no read-back of the canvas
// holds up the main thread, which is where a save's end is told.
{
  const gpu = await launch("gpu");
  try {
    for (const [scale, cap] of [[1, 2], [3, 2], [3, 3]]) await play(gpu, scale, cap, "gpu");
  } finally {
    await gpu.close();
    server.stop();
  }
}

// The frame logic: the headless game with the autoplay bot, the same seed, as wasm under node
// and as the desktop build, in interleaved pairs, each run timing its own frames' logic
// (web/tests/logic.mjs; run alone for more pairs).
try {
  execFileSync(nativeGame, ["--version"]);
  console.log(describe(logicRatio({wasmGame, nativeGame, pairs: 6})));
} catch (e) {
  console.log(`frame logic: not measured (${e.message.split("\n")[0]}); build the desktop game with scripts/setup`);
}
