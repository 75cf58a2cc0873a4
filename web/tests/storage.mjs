// The progress kept in the browser's storage (IndexedDB "ballclimb-progress", one entry a file),
// as the game finds it at the start of a visit and as it saves it when the storage is full.
// - An entry the game cannot use (a name no file of the game's could have, a value that is not a
//   file's bytes) is named in the console and the page's notice, kept in IndexedDB under a
//   set-aside name, and the progress beside it is played on.
// - A damaged store file (garbage, cut short, empty, a log without its database) is kept in
//   IndexedDB as a damaged copy, the player is told, and the game starts on new progress.
// - A save the database refuses (here: closed under the game) is said once, and the game plays on.
// The entries are put in place from a page of the same origin that is not the game (the service
// worker's file), before the game's page opens them.
//   node web/tests/storage.mjs build-web
import assert from "node:assert/strict";
import {launch, open, phone, pointOf, progress, scenes, serve, storageEntries, until} from "./browser.mjs";

const site = process.argv[2] || "build-web";
let step = 0;
const ok = (what) => console.log(`ok ${++step} ${what}`);
// Each case runs to its end; the ones that failed are listed at the end.
const failed = [];
async function check(what, body) {
  try {
    await body();
    ok(what);
  } catch (e) {
    console.log(`not ok ${++step} ${what}: ${e.message.split("\n")[0]}`);
    failed.push(what);
  }
}

// In a page of the origin: `write` put in place (an entry given as [key, bytes or other value];
// `remove` lists keys to delete first). storageEntries (browser.mjs) reads them back.
function writeEntries({remove, write}) {
  return new Promise((done, fail) => {
    const request = indexedDB.open("ballclimb-progress", 1);
    request.onupgradeneeded = () => request.result.createObjectStore("files");
    request.onerror = () => fail(request.error);
    request.onsuccess = () => {
      const db = request.result, tx = db.transaction("files", "readwrite"), files = tx.objectStore("files");
      for (const key of remove) files.delete(key);
      for (const [key, value] of write) files.put(Array.isArray(value) ? new Uint8Array(value) : value, key);
      tx.oncomplete = () => { db.close(); done(); };
      tx.onerror = () => fail(tx.error);
    };
  });
}

const server = await serve(site);
const browser = await launch();
const besideGame = `${server.url}sw.js`;  // the origin's, not the game's page

// A page of the game that records what it says: errors, the console, and every notice.
async function gamePage(context) {
  const page = await context.newPage();
  const said = {errors: [], console: [], notices: []};
  page.on("pageerror", (e) => said.errors.push(e.message));
  page.on("console", (m) => said.console.push(m.text()));
  await page.addInitScript(() => {
    window.__notices = [];
    const watch = setInterval(() => {
      if (!window.Module || !Module.showNotice) return;
      clearInterval(watch);
      const show = Module.showNotice;
      Module.showNotice = (text) => { window.__notices.push(text); show(text); };
    }, 0);
  });
  return {page, said, notices: () => page.evaluate(() => window.__notices)};
}

// Starts a game from the main menu.
async function tapPlay(page) {
  const play = await pointOf(page, "Button_play");
  await page.touchscreen.tap(play.x, play.y);
  await until(page, "the game scene", (s) => window.ballclimb.scene() === s, 10, scenes.game);
}

// A browser profile whose storage holds `entries` ({key, bytes}) changed by `change`, and the
// game opened on it. Returns the game's page, what it said, and the entries as it left them.
async function visit(entries, change) {
  const context = await phone(browser);
  const blank = await context.newPage();
  await blank.goto(besideGame);
  await blank.evaluate(writeEntries, {remove: [], write: entries.map((e) => [e.key, e.bytes])});
  await blank.evaluate(writeEntries, change);
  await blank.close();
  const game = await gamePage(context);
  await game.page.goto(server.url);
  let started = true;
  try {
    await until(game.page, "the main menu", (s) => window.ballclimb && window.ballclimb.scene() === s, 20, scenes.mainMenu);
  } catch (e) {
    started = false;
  }
  return {context, started, ...game};
}

try {
  // The progress every case starts from: a game's store with coins in it, as the game saved it.
  const context = await phone(browser);
  const first = await context.newPage();
  await open(first, server.url);
  const kept = {...await progress(first), save_Cash: 777, save_Emerald: 5};
  const reloaded = first.waitForEvent("load");
  assert.equal(await first.evaluate((b) => window.ballclimb.importProgress(JSON.stringify(b)), kept), "");
  await reloaded;
  await until(first, "the main menu after the import", (s) => window.ballclimb.scene() === s, 30, scenes.mainMenu);
  assert.deepEqual(await progress(first), kept);
  await first.close();
  const blank = await context.newPage();
  await blank.goto(besideGame);
  const saved = await blank.evaluate(storageEntries);
  await context.close();
  const db = saved.find((e) => e.key === "progress.db");
  assert.ok(db && db.bytes.length >= 4096, "the game saved its store: " + saved.map((e) => e.key).join(", "));

  // Entries no file of the game's could be: each is named, kept aside in IndexedDB, and the
  // progress beside it plays on.
  const odd = [
    {what: "a name with a slash", key: "saves/progress.db", value: [1, 2, 3], named: /saves\/progress\.db/},
    {what: "a name that is a folder", key: "..", value: [1, 2, 3], named: /"\.\."/},
    {what: "an empty name", key: "", value: [1, 2, 3], named: /""/},
    {what: "a number for a name", key: 42, value: [1, 2, 3], named: /42/},
    {what: "a value that is not bytes", key: "progress.db.notes", value: "some text", named: /progress\.db\.notes/},
  ];
  for (const c of odd) await check(`${c.what} is set aside and named; the progress plays on`, async () => {
    const run = await visit(saved, {remove: [], write: [[c.key, c.value]]});
    assert.ok(run.started, `${c.what}: the game starts (it said ${JSON.stringify([...run.said.errors, ...run.said.console.slice(-3)])})`);
    assert.deepEqual(await progress(run.page), kept, `${c.what}: the progress is played on`);
    const notices = (await run.notices()).join("\n");
    assert.match(notices, c.named, `${c.what}: the notice names the entry (${notices})`);
    assert.ok(run.said.console.some((line) => c.named.test(line)), `${c.what}: the console names the entry`);
    // Kept under a set-aside key (["set aside", when, n]) with its name and value whole.
    const after = await run.page.evaluate(storageEntries);
    const keptAside = after.some((e) => Array.isArray(e.key) && e.key[0] === "set aside" && e.value &&
                                        JSON.stringify(e.value.name) === JSON.stringify(c.key) &&
                                        JSON.stringify(e.value.value) === JSON.stringify(c.value));
    assert.ok(keptAside, `${c.what}: the entry is kept in IndexedDB (${JSON.stringify(after.map((e) => e.key))})`);
    assert.equal(run.said.errors.length, 0, `${c.what}: no errors in the page: ${run.said.errors.join("; ")}`);
    await run.context.close();
  });

  // Damaged store files: the damaged bytes are kept in IndexedDB beside new progress, and the
  // player is told.
  const garbage = Array.from({length: 4096}, (_, i) => (i * 131 + 7) & 0xff);
  const damaged = [
    {what: "garbage in the store", remove: [], write: [["progress.db", garbage]], bytes: garbage},
    {what: "a store cut short", remove: [], write: [["progress.db", db.bytes.slice(0, 6000)]], bytes: db.bytes.slice(0, 6000)},
    {what: "an empty store", remove: [], write: [["progress.db", []]], bytes: []},
    {what: "a log without its store", remove: ["progress.db"], write: [["progress.db-wal", garbage]], bytes: garbage,
     copyOf: "-wal"},
    {what: "garbage in the store and its log", remove: [],
     write: [["progress.db", garbage], ["progress.db-wal", garbage.slice(0, 1000)]], bytes: garbage},
  ];
  for (const c of damaged) await check(`${c.what}: kept as a damaged copy, and said`, async () => {
    const run = await visit(saved, {remove: c.remove, write: c.write});
    assert.ok(run.started, `${c.what}: the game starts`);
    const notices = (await run.notices()).join("\n");
    assert.match(notices, /damaged/i, `${c.what}: the player is told (${notices})`);
    // The page's saves are on their way: the damaged copy is in IndexedDB once they are done.
    await until(run.page, "the saves", () => Module.lasting && !Module.lasting.busy, 10);
    const after = await run.page.evaluate(storageEntries);
    const copy = after.find((e) => typeof e.key === "string" && /^progress\.db\.damaged-[0-9-]+$/.test(e.key.slice(0, e.key.length - (c.copyOf || "").length)) &&
                                   e.key.endsWith(c.copyOf || ""));
    assert.ok(copy, `${c.what}: a damaged copy is kept (${after.map((e) => e.key).join(", ")})`);
    assert.deepEqual(copy.bytes, c.bytes, `${c.what}: the damaged copy holds the damaged bytes`);
    assert.equal(run.said.errors.length, 0, `${c.what}: no errors in the page: ${run.said.errors.join("; ")}`);
    await run.context.close();
  });

  // The game's database closed under it (the browser does so when the site's data is cleared, or
  // when its own storage fails): the next save is refused as a full storage's is, the player is
  // told, and the game plays on with its progress in memory.
  await check("a save into a closed database is refused and said; the game plays on", async () => {
    const run = await visit(saved, {remove: [], write: []});
    assert.ok(run.started, "the game starts");
    await tapPlay(run.page);
    await run.page.evaluate(() => Module.lasting.db.close());
    const frames = await run.page.evaluate(() => {
      Object.defineProperty(document, "hidden", {value: true, configurable: true});
      document.dispatchEvent(new Event("visibilitychange"));  // pauses the game, which saves
      Object.defineProperty(document, "hidden", {value: false, configurable: true});
      document.dispatchEvent(new Event("visibilitychange"));
      return Module.frameMs.length;
    });
    await until(run.page, "frames after the refused save", (n) => Module.frameMs.length > n + 10 || Module.frameMs.length === 600,
                10, frames);
    assert.deepEqual(run.said.errors, [], "no errors in the page");
    assert.deepEqual(await run.page.evaluate(() => ({failing: Module.lasting.failing, busy: Module.lasting.busy})),
                     {failing: true, busy: false}, "the save is refused, and ended");
    assert.match((await run.notices()).join("\n"), /could not be saved in this browser.*InvalidStateError/);
    assert.equal((await progress(run.page)).is_paused, 1, "the pause is in memory");
    await run.context.close();
  });

} finally {
  await browser.close();
  server.stop();
}
assert.deepEqual(failed, [], "the cases that failed");
console.log(`all ${step} steps passed`);
