// A shared run: a game recorded by the desktop build, made into the link the playback's share
// button makes (the recording deflated into the fragment), opened in a new page. The game plays
// it to its recorded end (the same game line the desktop's --replay prints), goes on to the main
// menu, and leaves the progress kept in IndexedDB as it was: the next visit reads the same
// progress, and the player's own last and best games are the same files.
//   node web/tests/watch.mjs build-web [build/ballclimb]
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {mkdtempSync, readFileSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {launch, open, phone, pointOf, progress, scenes, serve, storageEntries, until} from "./browser.mjs";

const site = process.argv[2] || "build-web";
const desktop = process.argv[3] || "build/ballclimb";
let step = 0;
const ok = (what) => console.log(`ok ${++step} ${what}`);

// Every entry of the game's database, its key to its contents as text.
const storedFiles = async (page) =>
  new Map((await page.evaluate(storageEntries)).map((e) => [String(e.key), JSON.stringify(e.bytes ?? e.value)]));

// The fields of a game line both the desktop's playback and the page's print (seconds the fifth).
const end = (line) => {
  const g = JSON.parse(line);
  return ["floors", "score", "coins", "emeralds", "seconds", "death"].map((k) => g[k]);
};

const scratch = mkdtempSync(join(tmpdir(), "ballclimb-watch-"));
const {url, stop} = await serve(site);
const browser = await launch();
try {
  // The desktop's recording and what its playback prints at the end.
  const file = join(scratch, "game.replay");
  const env = {...process.env, SDL_VIDEODRIVER: "dummy", SDL_AUDIODRIVER: "dummy", HOME: scratch};
  execFileSync(desktop, ["--headless", "--seed", "3", "--autoplay", "casual", "--games", "1", "--data-dir",
                         join(scratch, "data"), "--record", file], {env, stdio: ["ignore", "ignore", "inherit"]});
  const text = readFileSync(file, "utf8");
  const played = execFileSync(desktop, ["--headless", "--replay", file], {env, encoding: "utf8"}).trim();

  const context = await phone(browser);
  // A game of the player's own first, so that the last and the best game are kept too.
  let page = await context.newPage();
  await open(page, url);
  assert.equal(await page.evaluate(() => window.ballclimb.autoplay("tapper")), "");
  await until(page, "the bot's death panel", () => window.ballclimb.pointOf("no_thanks") !== null, 120);
  await page.evaluate(() => window.ballclimb.autoplay(""));
  const decline = await pointOf(page, "no_thanks");
  await page.touchscreen.tap(decline.x, decline.y);
  await until(page, "the main menu", (s) => window.ballclimb.scene() === s, 30, scenes.mainMenu);
  await page.waitForTimeout(1500);  // the menu's saves are done
  const before = await progress(page);
  const kept = await storedFiles(page);
  assert.ok(kept.has("progress.db"), "the progress is kept in IndexedDB");
  const link = await page.evaluate((t) => window.ballclimb.replayLink(t), text);
  assert.ok(link.startsWith(url.replace(/\/$/, "")) && link.includes("#replay="), link.slice(0, 80));
  console.log(`# the link of a ${text.length}-byte recording (${end(played)[4]} s): ${link.length} characters`);
  ok("the share button's link holds the recording in its fragment");

  await page.close();  // one tab plays at a time
  page = await context.newPage();
  await page.goto(link);
  await until(page, "the playback", () => window.ballclimb.scene() === 3 && window.ballclimb.pointOf("playback_mark") !== null, 60);
  await pointOf(page, "PlaybackClose");
  assert.equal(await page.evaluate(() => location.hash), "", "the fragment is gone, so that a reload plays no run");
  ok("the link opens the playback, with its mark and close button");

  const share = await pointOf(page, "PlaybackShare");
  await pointOf(page, "PlaybackSave");
  await page.touchscreen.tap(share.x, share.y);
  await until(page, "the shared link", () => window.ballclimb.sharedLinks.length === 1, 10);
  assert.equal(await page.evaluate(() => window.ballclimb.sharedLinks[0]), link);
  ok("the playback's share button shares the same link, and a save button stands beside it");

  await until(page, "the playback's end", () => window.ballclimb.playbackEnd() !== "", 240);
  // The same steps of the same game; its seconds are the game clock's, which a page's frames
  // advance by the real time they take (steps of 1/60 s, the last frame's rest aside).
  const [here, there] = [end(await page.evaluate(() => window.ballclimb.playbackEnd())), end(played)];
  assert.deepEqual(here.filter((v, i) => i !== 4), there.filter((v, i) => i !== 4));
  assert.ok(Math.abs(here[4] - there[4]) < 0.1, `${here[4]} s against the desktop's ${there[4]} s`);
  await until(page, "the main menu after it", (s) => window.ballclimb.scene() === s, 30, scenes.mainMenu);
  assert.deepEqual(await progress(page), before, "the progress in play");
  ok("the page plays the desktop's recording to its recorded end, then shows the main menu");

  // The next visit finds the progress it would have found, and the kept games as they were.
  await page.waitForTimeout(1000);
  await page.close();
  page = await context.newPage();
  await open(page, url);
  assert.deepEqual(await progress(page), before, "the progress kept in IndexedDB");
  const now = await storedFiles(page);
  assert.deepEqual([...now.keys()].sort(), [...kept.keys()].sort(), "the files kept");
  // The games kept beside the store reach IndexedDB with the store's next save: none of the
  // playback's, which the recorder does not record.
  for (const [file, bytes] of now) if (!file.startsWith("progress.db")) assert.equal(bytes, kept.get(file), file);
  ok("nothing of the progress kept in the browser changed");
} finally {
  await browser.close();
  stop();
  rmSync(scratch, {recursive: true, force: true});
}
