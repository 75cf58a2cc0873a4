// The browser's storage for the site full, for real: a profile on a small tmpfs (64 MB), the
// origin's storage filled with junk in a database of its own until writes fail, then a game
// played until it saves. The save fails; the player is told once (the page's notice, and the
// game's banner for as long as it is so); the game plays on with its progress in memory. Once
// the junk is gone the next save works, the banner goes, and a reload finds what was played.
// Mounting the tmpfs needs root (CI runs as root); run otherwise, the test says it skipped.
//   node web/tests/quota.mjs build-web
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {mkdtempSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {launchWithProfile, open, pointOf, progress, scenes, serve, shotsFolder, until} from "./browser.mjs";

const site = process.argv[2] || "build-web";
if (process.getuid && process.getuid() !== 0) {
  console.log("ok 1 # skip: a full storage needs a small tmpfs for the browser's profile, and mounting one needs root");
  process.exit(0);
}
const shots = shotsFolder(site);
let step = 0;
const ok = (what) => console.log(`ok ${++step} ${what}`);

// In the page: junk in a database of its own ("junk", never the game's), put entry by entry of
// random bytes (nothing to compress), each size down to 1 KB until even that is refused. The
// megabytes put, and what the last refusal said.
function fillStorage() {
  return new Promise((done, fail) => {
    const request = indexedDB.open("junk", 1);
    request.onupgradeneeded = () => request.result.createObjectStore("junk");
    request.onerror = () => fail(request.error);
    request.onsuccess = async () => {
      const db = request.result;
      const sizes = [4 << 20, 256 << 10, 16 << 10, 1 << 10];
      let put = 0, key = 0, refused = "";
      for (const size of sizes) {
        for (;;) {
          const bytes = new Uint8Array(size);
          for (let at = 0; at < size; at += 65536) crypto.getRandomValues(bytes.subarray(at, at + 65536));
          const error = await new Promise((ended) => {
            const tx = db.transaction("junk", "readwrite");
            tx.objectStore("junk").put(bytes, key++);
            tx.oncomplete = () => ended(null);
            tx.onabort = () => ended(String(tx.error));
          });
          if (error) {
            refused = error;
            break;
          }
          put += size;
        }
      }
      db.close();
      done({megabytes: put / (1 << 20), refused});
    };
  });
}
function freeStorage() {
  return new Promise((done, fail) => {
    const request = indexedDB.deleteDatabase("junk");
    request.onsuccess = () => done();
    request.onerror = () => fail(request.error);
  });
}

// Whether the game's banner is across the top of the screen: a band of rows of its red
// (150, 28, 36), read from a screenshot of the page.
async function bannerShown(page, name) {
  const png = await page.screenshot({path: `${shots}${name}.png`, scale: "css"});
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = "data:image/png;base64," + data;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const box = Module.canvas.getBoundingClientRect();
    const left = Math.max(0, Math.round(box.left)), width = Math.min(image.width - left, Math.round(box.width));
    const top = Math.max(0, Math.round(box.top)), height = Math.round(box.height / 5);
    const pixels = context.getImageData(left, top, width, height).data;
    let redRows = 0;
    for (let y = 0; y < height; ++y) {
      let red = 0;
      for (let x = 0; x < width; ++x) {
        const i = (y * width + x) * 4, r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
        if (Math.abs(r - 150) < 16 && Math.abs(g - 28) < 16 && Math.abs(b - 36) < 16) ++red;
      }
      if (red > width * 0.6) ++redRows;
    }
    return redRows >= 10;
  }, png.toString("base64"));
}

// The game's state of its saves to the browser's storage.
const saving = (page) => page.evaluate(() => ({
  failing: !!Module.lasting.failing, failure: Module.lasting.failure || "", busy: Module.lasting.busy,
  saves: Module.lasting.saveMs.length, frames: Module.frameMs.length,
}));

const profile = mkdtempSync(join(tmpdir(), "ballclimb-quota-"));
execFileSync("mount", ["-t", "tmpfs", "-o", "size=64m", "tmpfs", profile]);
const server = await serve(site);
let context;
try {
  context = await launchWithProfile(profile);
  const page = context.pages()[0] || await context.newPage();
  const said = {errors: [], failedSaves: 0, notices: []};
  page.on("pageerror", (e) => said.errors.push(e.message));
  page.on("console", (m) => { if (/could not be saved in this browser/.test(m.text())) ++said.failedSaves; });
  // Every notice the page shows, however often the same one is asked for.
  await page.exposeFunction("noticeShown", (text) => said.notices.push(text));
  await page.addInitScript(() => {
    const watch = setInterval(() => {
      if (!window.Module || !Module.showNotice) return;
      clearInterval(watch);
      const show = Module.showNotice;
      Module.showNotice = (text) => { window.noticeShown(text); show(text); };
    }, 0);
  });
  const saveNotices = () => said.notices.filter((n) => /could not be saved/.test(n));

  await open(page, `${server.url}?maxPixelRatio=1`);
  await until(page, "the first save", () => Module.lasting && Module.lasting.saveMs.length > 0 && !Module.lasting.busy);
  assert.equal(await bannerShown(page, "quota_before"), false, "no banner while saves work");
  const before = await progress(page);

  const filled = await page.evaluate(fillStorage);
  console.log(`  ${filled.megabytes.toFixed(1)} MB of junk put before the storage refused: ${filled.refused}`);
  assert.match(filled.refused, /QuotaExceededError/, "the storage is full");
  ok("the origin's storage filled");

  // A game, the bot playing, until its coins have made a few saves: all refused.
  const play = await pointOf(page, "Button_play");
  await page.touchscreen.tap(play.x, play.y);
  await until(page, "the game scene", (s) => window.ballclimb.scene() === s, 10, scenes.game);
  assert.equal(await page.evaluate(() => window.ballclimb.autoplay("expert")), "");
  const saves = (await saving(page)).saves;
  await until(page, "a failed save", () => Module.lasting.failing, 60);
  const first = await progress(page);
  await until(page, "more coins", (cash) => (JSON.parse(window.ballclimb.exportProgress()).save_Cash || 0) >= cash + 2,
              120, first.save_Cash || 0);
  await until(page, "the save after them", () => !Module.lasting.busy, 10);
  const full = await saving(page);
  console.log(`  ${said.failedSaves} saves refused; the store says: ${full.failure}`);
  assert.ok(said.failedSaves >= 2, `the saves fail (${said.failedSaves} said so)`);
  assert.equal(full.saves, saves, "no save is counted as done");
  assert.deepEqual({failing: full.failing, quota: /QuotaExceededError/.test(full.failure)}, {failing: true, quota: true},
                   "the failure is the storage's quota");
  assert.equal(saveNotices().length, 1, `the player is told once (${JSON.stringify(said.notices)})`);
  assert.match(await page.textContent("#notice"), /could not be saved.*QuotaExceededError.*SAVE A BACKUP/s);
  ok(`the saves fail; the player is told once: ${saveNotices()[0]}`);

  // The notice tapped away, the banner stays, and the game plays on with its progress in memory.
  await page.tap("#notice");
  assert.equal(await bannerShown(page, "quota_full"), true, "the banner shows while saves fail");
  const playing = await progress(page);
  assert.ok((playing.save_Cash || 0) > (before.save_Cash || 0), "the coins are in memory");
  await until(page, "frames on", (n) => Module.frameMs.length > n + 30 || Module.frameMs.length === 600, 10, full.frames);
  assert.equal(await page.evaluate(() => window.ballclimb.scene()), scenes.game, "the game plays on");
  assert.deepEqual(said.errors, [], "no error in the page");
  ok(`the banner shows and the game plays on: coins ${before.save_Cash || 0} -> ${playing.save_Cash}`);

  // The junk gone, the next save (the bot's next coin) works: the banner goes, no more notices.
  await page.evaluate(freeStorage);
  await until(page, "a save that works", (n) => Module.lasting.saveMs.length > n && !Module.lasting.failing, 120, saves);
  assert.equal(await bannerShown(page, "quota_freed"), false, "the banner goes once a save works");
  assert.equal(saveNotices().length, 1, "no further notice");
  ok("with room again the next save works and the banner goes");

  // Paused (the page hidden, as when the player turns to another app: the game saves), then
  // reloaded: the progress is what was played.
  assert.equal(await page.evaluate(() => window.ballclimb.autoplay("")), "");
  const savesBeforeHiding = (await saving(page)).saves;
  await page.evaluate(() => {
    Object.defineProperty(document, "hidden", {value: true, configurable: true});
    document.dispatchEvent(new Event("visibilitychange"));
  });
  await until(page, "the save when hidden", (n) => Module.lasting.saveMs.length > n && !Module.lasting.busy, 10,
              savesBeforeHiding);
  const played = await progress(page);
  assert.equal(played.is_paused, 1, "hidden, the game pauses");
  await page.reload();
  await until(page, "the first frame", () => window.ballclimb && window.ballclimb.timings.firstFrame !== null);
  await until(page, "the game loaded", () => window.ballclimb.scene() >= 0);
  assert.deepEqual(await progress(page), played, "after a reload the progress is what was played");
  assert.deepEqual(said.errors, [], "no error in the page");
  ok(`after a reload nothing is lost: coins ${played.save_Cash}`);
} finally {
  if (context) await context.close();
  server.stop();
  execFileSync("umount", [profile]);
  rmSync(profile, {recursive: true});
}
