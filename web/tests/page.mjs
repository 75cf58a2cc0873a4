// The page around the game on screens of other shapes and with a phone's and a desktop's keys:
// a phone held sideways keeps the upright picture in the middle, its steering reaches the screen's
// sides and a hint asks to turn it; Enter and Space start a game; full screen asks for portrait; Android's Back pauses a game in play and
// continues it, and on the bare menu leaves the page; a second tab, turned away while the first is
// open, takes over when it closes, on its progress.
// Screenshots go to <site>/shots/, or with UPDATE_DOCS=1 to docs/web/.
//   node web/tests/page.mjs build-web
import assert from "node:assert/strict";
import {launch, open, phone, pointOf, presses, progress, scenes, serve, shotsFolder, until} from "./browser.mjs";

const site = process.argv[2] || "build-web";
const shots = shotsFolder(site);

const scene = (page) => page.evaluate(() => window.ballclimb.scene());
const hintShown = (page) => page.isVisible("#turn");
const paused = (page) => page.evaluate(() => window.ballclimb.pointOf("button_continued") !== null);

let step = 0;
const ok = (what) => console.log(`ok ${++step} ${what}`);

const server = await serve(site);
const browser = await launch();
try {
  // ---- a phone held sideways: 844 x 390 CSS pixels, touch -------------------------------------
  const sideways = await browser.newContext({viewport: {width: 844, height: 390}, deviceScaleFactor: 1, isMobile: true,
                                             hasTouch: true});
  const page = await sideways.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(e.message));
  await open(page, `${server.url}?maxPixelRatio=1`);
  const play = await pointOf(page, "Button_play");
  assert.ok(Math.abs(play.x - 844 / 2) < 1, `the upright picture is centred (its play button at x ${play.x})`);
  assert.equal(await hintShown(page), false, "no hint on the menu");

  // Enter starts a game, as the play button does.
  await page.keyboard.press("Enter");
  await until(page, "the game after Enter", (s) => window.ballclimb.scene() === s, 10, scenes.game);
  ok("Enter starts a game");
  await until(page, "the turn hint", () => !document.getElementById("turn").hidden &&
                                           getComputedStyle(document.getElementById("turn")).display !== "none", 5);
  ok("the turn hint shows in sideways play");

  // Thumbs at a fifth and four fifths of the width, in the bars beside the picture: each one
  // presses a steering half (the only objects there, in play, at mid-height).
  const left = await pointOf(page, "left_control");
  const picture = await page.evaluate(() => {
    const c = Module.canvas.getBoundingClientRect();
    return {left: c.left, width: c.width, height: c.height};
  });
  const taps = 16;
  let steered = 0;
  for (let i = 0; i < taps; ++i) {
    const x = (i % 2 ? 0.8 : 0.2) * 844, y = 390 * 0.6;
    const before = await presses(page);
    await page.touchscreen.tap(x, y);
    await page.waitForTimeout(200);
    if (await presses(page) - before === 1 && await scene(page) === scenes.game && !await paused(page)) ++steered;
  }
  console.log(`  steering taps at 20 % / 80 % of the width in landscape that steer: ${steered} of ${taps}`);
  assert.equal(steered, taps, "every tap in the bars steers");
  assert.ok(left.x > 844 * 0.2, "the left half itself starts right of a fifth of the width (the tap was in the bar)");
  assert.ok(picture.width >= 844, "the canvas fills the screen; the game letterboxes itself inside it");
  ok("taps at 20 % and 80 % of the width steer");
  await page.screenshot({path: `${shots}landscape_turn_hint.png`, scale: "css"});
  ok("landscape_turn_hint");

  // Back pauses the game in play and the page stays; Back again continues it.
  const url = page.url();
  await page.goBack();
  await until(page, "the pause menu after Back", () => window.ballclimb.pointOf("button_continued") !== null, 5);
  assert.equal(page.url(), url, "the page is still there");
  assert.equal(await scene(page), scenes.game);
  ok("Back pauses a game in play");
  await page.goBack();
  await until(page, "the game on after a second Back", () => window.ballclimb.pointOf("button_continued") === null, 5);
  assert.equal(page.url(), url, "the page is still there");
  ok("Back continues a paused game");

  // Back to the menu (the pause menu's way out); there Back leaves the page.
  await page.goBack();
  const quit = await pointOf(page, "button_quit", 5);
  await page.touchscreen.tap(quit.x, quit.y);
  await until(page, "the main menu", (s) => window.ballclimb.scene() === s, 10, scenes.mainMenu);
  await page.goBack();
  await page.waitForURL((u) => u.href !== url, {timeout: 5000});
  ok("Back on the bare menu leaves the page");
  assert.equal(problems.length, 0, "no errors in the page: " + problems.join("; "));
  await sideways.close();

  // Full screen asks for portrait; a refusal (a desktop, a browser that does not allow it) is
  // nobody's error. (Headless Chromium has neither full screen nor a lock: both are stood in.)
  const desk = await browser.newContext({viewport: {width: 1280, height: 720}});
  const wide = await desk.newPage();
  const deskProblems = [];
  wide.on("pageerror", (e) => deskProblems.push(e.message));
  await open(wide, `${server.url}?maxPixelRatio=1`);
  const locked = await wide.evaluate(async () => {
    const asked = [];
    Object.defineProperty(screen.orientation, "lock", {configurable: true, value: (o) => {
      asked.push(o);
      return Promise.reject(new DOMException("not allowed", "NotSupportedError"));
    }});
    Object.defineProperty(document, "fullscreenElement", {configurable: true, get: () => document.body});
    document.dispatchEvent(new Event("fullscreenchange"));
    await new Promise((r) => setTimeout(r, 100));
    return asked;
  });
  assert.deepEqual(locked, ["portrait"], "full screen asks for portrait");
  assert.equal(await hintShown(wide), false, "no turn hint with a mouse");
  // The manifest's icons are there at their sizes, a maskable one of its own among them.
  const icons = await wide.evaluate(async () => {
    const manifest = await (await fetch("manifest.webmanifest")).json();
    return Promise.all(manifest.icons.map(async (icon) => {
      const image = await createImageBitmap(await (await fetch(icon.src)).blob());
      return {src: icon.src, purpose: icon.purpose, sizes: icon.sizes, drawn: `${image.width}x${image.height}`};
    }));
  });
  for (const icon of icons) assert.equal(icon.drawn, icon.sizes, icon.src);
  const maskable = icons.filter((icon) => icon.purpose === "maskable");
  assert.ok(maskable.length > 0 && maskable.every((icon) => icon.src.includes("maskable")), "a maskable icon of its own");
  await wide.keyboard.press("Space");
  await until(wide, "the game after Space", (s) => window.ballclimb.scene() === s, 10, scenes.game);
  assert.equal(deskProblems.length, 0, "no errors in the page: " + deskProblems.join("; "));
  ok("a desktop: Space starts a game, full screen asks for portrait, a maskable icon");
  await desk.close();

  // ---- upright: no hint --------------------------------------------------------------------------
  const upright = await phone(browser, 1);
  const tall = await upright.newPage();
  await open(tall, `${server.url}?maxPixelRatio=1`);
  const playTall = await pointOf(tall, "Button_play");
  await tall.touchscreen.tap(playTall.x, playTall.y);
  await until(tall, "the game upright", (s) => window.ballclimb.scene() === s, 10, scenes.game);
  await tall.waitForTimeout(600);
  assert.equal(await hintShown(tall), false, "no turn hint upright");
  ok("no turn hint upright");

  // ---- a second tab takes over ---------------------------------------------------------------
  await tall.goBack();  // pauses: the first tab's last state is a paused game
  await until(tall, "the pause menu", () => window.ballclimb.pointOf("button_continued") !== null, 5);
  const second = await upright.newPage();
  await second.goto(`${server.url}?maxPixelRatio=1`);
  await until(second, "the second tab's message", () => document.getElementById("message").classList.contains("shown"));
  assert.equal(await scene(second), -1, "the second tab runs no game while the first is open");
  const last = await progress(tall);
  assert.equal(last.is_paused, 1);
  await tall.close();
  await until(second, "the second tab's first frame", () => window.ballclimb.timings.firstFrame !== null, 30);
  await until(second, "the second tab's main menu", (s) => window.ballclimb.scene() === s, 30, scenes.mainMenu);
  assert.equal(await second.evaluate(() => document.getElementById("message").classList.contains("shown")), false,
               "the message is gone");
  const taken = await progress(second);
  assert.equal(taken.game, last.game, "the games the first tab counted, its last save among them");
  assert.deepEqual({...taken, is_paused: last.is_paused}, last, "the first tab's progress");
  ok("a turned-away tab takes over when the first closes, on its progress");
  await upright.close();
} finally {
  await browser.close();
  server.stop();
}
console.log(`all ${step} steps passed`);
