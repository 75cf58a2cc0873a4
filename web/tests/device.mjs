// The page around a game in play, and what the device offers through the game's settings: no
// element of the page's own lies over the play area during a game, every control of the page is
// a thumb's size (48 CSS px) on a small and a common phone, the screen is kept awake exactly while
// a game is in play, and a backup saved from the settings' row downloads the progress and one
// restored through its row (the file picker) replaces it. The settings panel with its rows goes
// to <site>/shots/, or with UPDATE_DOCS=1 to docs/web/.
//   node web/tests/device.mjs build-web
import assert from "node:assert/strict";
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {launch, open, pointOf, progress, scenes, serve, shotsFolder, until} from "./browser.mjs";

const site = process.argv[2] || "build-web";
const shots = shotsFolder(site);
const scratch = mkdtempSync(join(tmpdir(), "ballclimb-device-"));

let step = 0;
const ok = (what) => console.log(`ok ${++step} ${what}`);

// The page's elements over the canvas: drawn there (shown, not see-through, with a box that
// meets the canvas's), or taking a touch there (on a grid of 12 x 20 points over it).
function elementsOverCanvas() {
  const canvas = document.getElementById("canvas"), area = canvas.getBoundingClientRect();
  const over = new Set();
  for (const e of document.body.querySelectorAll("*")) {
    if (e === canvas || e.tagName === "SCRIPT" || e.contains(canvas)) continue;
    const box = e.getBoundingClientRect();
    const meets = box.width > 0 && box.height > 0 && box.left < area.right && box.right > area.left &&
                  box.top < area.bottom && box.bottom > area.top;
    if (meets && e.checkVisibility({opacityProperty: true, visibilityProperty: true})) over.add(e);
  }
  for (let i = 0; i < 12; ++i)
    for (let j = 0; j < 20; ++j) {
      const hit = document.elementFromPoint(area.left + (i + 0.5) * area.width / 12, area.top + (j + 0.5) * area.height / 20);
      if (hit && hit !== canvas && hit !== document.body && hit !== document.documentElement) over.add(hit);
    }
  return [...over].map((e) => e.id ? "#" + e.id : e.tagName.toLowerCase());
}

// The page's own controls that show (what a finger can take: buttons, links, inputs, and what
// takes a tap of its own, the notice), with their size in CSS px.
function pageControls() {
  const controls = document.querySelectorAll("button, a[href], input, select, textarea, [role=button], [onclick], #notice");
  return [...controls].filter((e) => e.checkVisibility({opacityProperty: true, visibilityProperty: true}))
    .map((e) => {
      const box = e.getBoundingClientRect();
      return {control: e.id ? "#" + e.id : e.tagName.toLowerCase(), width: Math.round(box.width), height: Math.round(box.height)};
    });
}

async function tapObject(page, name) {
  const at = await pointOf(page, name);
  await page.touchscreen.tap(at.x, at.y);
}

const server = await serve(site);
const browser = await launch();
try {
  for (const [width, height] of [[320, 568], [390, 844]]) {
    const context = await browser.newContext({viewport: {width, height}, deviceScaleFactor: 2, isMobile: true, hasTouch: true});
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (e) => problems.push(e.message));
    await open(page, `${server.url}?maxPixelRatio=1`);
    assert.equal(await page.evaluate(() => Module.device.wanted), false, "the menu lets the screen sleep");

    // During a game: nothing of the page's over the play area, and the screen kept awake.
    await tapObject(page, "Button_play");
    await until(page, "the game scene", (s) => window.ballclimb.scene() === s, 10, scenes.game);
    await page.waitForTimeout(500);
    const over = await page.evaluate(elementsOverCanvas);
    console.log(`  ${width}x${height}: page elements over the play area during play: ${over.length}` +
                (over.length ? ` (${over.join(", ")})` : ""));
    assert.deepEqual(over, [], "nothing of the page's over the game");
    assert.equal(await page.evaluate(() => Module.device.wanted), true, "in play the screen is kept awake");
    console.log(`  wake lock in play: ${await page.evaluate(() => Module.device.lock && Module.device.lock.released === false ? "held" : "not granted by this browser")}`);
    await tapObject(page, "Button_pause");
    await until(page, "the pause menu", () => window.ballclimb.pointOf("button_continued") !== null, 10);
    assert.equal(await page.evaluate(() => Module.device.wanted), false, "paused, the screen may sleep");
    await tapObject(page, "button_continued");
    await until(page, "play again", () => Module.device.wanted === true, 10);
    ok(`${width}x${height}: nothing over the play area, the screen awake in play only`);

    // Every control of the page is a thumb's size, the notice (which a tap dismisses) too.
    await page.evaluate(() => Module.showNotice("A notice to measure."));
    const controls = await page.evaluate(pageControls);
    console.log(`  ${width}x${height}: page controls shown: ${JSON.stringify(controls)}`);
    assert.ok(controls.length > 0, "the notice is measured");
    for (const c of controls) assert.ok(c.width >= 48 && c.height >= 48, `${c.control} is ${c.width}x${c.height} CSS px`);
    assert.equal(await page.$("#backup-open"), null, "no backup button of the page's own");
    ok(`${width}x${height}: every page control at least 48 px`);
    assert.equal(problems.length, 0, "no errors in the page: " + problems.join("; "));
    await context.close();
  }

  // The backups, from the game's settings panel.
  const context = await browser.newContext({viewport: {width: 390, height: 844}, deviceScaleFactor: 2, isMobile: true,
                                            hasTouch: true, acceptDownloads: true});
  const page = await context.newPage();
  page.on("dialog", (dialog) => dialog.accept());  // "Replace the progress ...?"
  await open(page, `${server.url}?maxPixelRatio=1`);
  await tapObject(page, "Button_settings");
  await pointOf(page, "BackupRestore", 10);
  await page.waitForTimeout(300);  // the panel's press feedback settles
  await page.screenshot({path: `${shots}settings_rows.png`, scale: "css"});
  ok("the settings panel with the device's rows");

  const downloading = page.waitForEvent("download");
  await tapObject(page, "BackupSave");
  const download = await downloading;
  const savedPath = join(scratch, download.suggestedFilename());
  await download.saveAs(savedPath);
  const saved = JSON.parse(readFileSync(savedPath, "utf8"));
  assert.match(download.suggestedFilename(), /^ballclimb-progress-\d{4}-\d\d-\d\d\.json$/);
  assert.deepEqual(saved, await progress(page), "the file holds the progress");
  ok(`a backup saved from the row: ${download.suggestedFilename()}`);

  const backup = {...saved, save_Cash: 4321, save_Emerald: 7};
  const backupPath = join(scratch, "restore-me.json");
  writeFileSync(backupPath, JSON.stringify(backup));
  const choosing = page.waitForEvent("filechooser");
  await tapObject(page, "BackupRestore");
  const chooser = await choosing;
  const reloaded = page.waitForEvent("load");
  await chooser.setFiles(backupPath);
  await reloaded;
  await until(page, "the first frame after the restore", () => window.ballclimb && window.ballclimb.timings.firstFrame !== null);
  await until(page, "the main menu after the restore", (s) => window.ballclimb.scene() === s, 30, scenes.mainMenu);
  assert.deepEqual(await progress(page), backup, "the restored progress");
  assert.equal(await page.isVisible("#notice"), true, "the restore is told");
  assert.match(await page.textContent("#notice"), /restored from restore-me\.json/);
  ok("a backup restored through the row, and told");
  await context.close();
} finally {
  await browser.close();
  server.stop();
  rmSync(scratch, {recursive: true, force: true});
}
console.log(`all ${step} steps passed`);
