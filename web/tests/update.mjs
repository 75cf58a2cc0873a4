// Deploys and first visits of the web build, as a returning phone player meets them:
// - two real builds of one game whose script and data do not fit each other (sites assembled
//   with different tags packed into the data), served one after the other from the same
//   address, the first with its data older than the rest of its files; 20 visits, across a
//   deploy and a rollback: every visit reaches the main menu, and from the second visit after a
//   deploy on every one runs the deployed build;
// - a copy of the game in the browser broken under the page: it says so and starts afresh from
//   the network, with the progress untouched;
// - a first visit at 1.6 Mbit/s and 150 ms: the bytes over the wire, the launch screen's bar
//   moving, and the time to the first frame (printed: it depends on the machine).
//   node web/tests/update.mjs build-web [build-wasm]
import assert from "node:assert/strict";
import {execFileSync} from "node:child_process";
import {cpSync, mkdirSync, mkdtempSync, readdirSync, rmSync, utimesSync} from "node:fs";
import net from "node:net";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {launch, open, phone, scenes, serve, siteBuild, until} from "./browser.mjs";

const [site = "build-web", wasmBuild = "build-wasm"] = process.argv.slice(2);
const scratch = mkdtempSync(join(tmpdir(), "ballclimb-update-"));
process.on("exit", () => rmSync(scratch, {recursive: true, force: true}));
const repo = new URL("../..", import.meta.url).pathname;

function assemble(tag) {
  const folder = join(scratch, tag);
  try {
    execFileSync(join(repo, "scripts/web-site"), ["--tag", tag, wasmBuild, folder], {stdio: "pipe"});
  } catch (e) {
    throw new Error(`scripts/web-site --tag ${tag}: ${e.stderr}`);
  }
  return {folder, ...siteBuild(folder)};
}
const old = assemble("old"), renewed = assemble("new-build");
assert.notEqual(old.files.js.raw, renewed.files.js.raw, "the two builds' scripts differ");
assert.notEqual(old.files.data.raw, renewed.files.data.raw, "the two builds' data differ");

// A deploy: the served folder's files replaced by a build's. The old build keeps the dates that
// once broke it (its data a month old, the rest a day), the new one is from now.
const served = join(scratch, "served");
mkdirSync(served);
function deploy(build) {
  for (const name of readdirSync(served)) rmSync(join(served, name), {recursive: true, force: true});
  cpSync(build.folder, served, {recursive: true});
  const day = 24 * 3600, now = Date.now() / 1000;
  const dated = (folder) => {
    for (const entry of readdirSync(folder, {withFileTypes: true})) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) dated(path);
      else if (build === old) utimesSync(path, now - (entry.name.includes(".data") ? 30 : 1) * day, now - day);
    }
  };
  dated(served);
}

// Every byte the server sends, counted on the way (a plain TCP relay in front of it).
function counted(url) {
  const target = new URL(url);
  let bytes = 0;
  const relay = net.createServer((client) => {
    const upstream = net.connect(Number(target.port), target.hostname);
    upstream.on("data", (chunk) => { bytes += chunk.length; });
    client.pipe(upstream);
    upstream.pipe(client);
    const end = () => { client.destroy(); upstream.destroy(); };
    client.on("error", end);
    upstream.on("error", end);
    client.on("close", end);
    upstream.on("close", end);
  });
  return new Promise((resolve) => relay.listen(0, "127.0.0.1", () => {
    resolve({url: `http://127.0.0.1:${relay.address().port}/`, bytes: () => bytes, stop: () => relay.close()});
  }));
}

// A visit: the page opened, the main menu reached, the offline copy left to settle (as a player
// stays a while), the page closed. Which build ran, or what went wrong.
const settled = () => !["not yet", "checking", "installing"].includes(window.ballclimb.loading.worker);
// A step of the browser's that has not answered in `seconds` fails the visit, rather than hang the
// test; `quiet` lets the test go on instead (a page that will not close is closed with its context).
function within(promise, seconds, what, quiet = false) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => (quiet ? resolve() : reject(new Error(`${what}: no answer in ${seconds} s`))),
                       seconds * 1000);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}
async function visit(context, url) {
  const page = await within(context.newPage(), 60, "a new page");
  try {
    await open(page, url);
    await until(page, "the offline copy", settled, 60);
    return await within(page.evaluate(() => ({version: window.ballclimb.build.version,
                                               worker: window.ballclimb.loading.worker})), 30, "the page's build");
  } catch (e) {
    return {failed: e.message.split("\n")[0]};
  } finally {
    await within(page.close(), 30, "closing the page", true);
  }
}

deploy(old);
const server = await serve(served);
const browser = await launch();
let failures = 0, stale = 0, late = 0;
try {
  // Old, a deploy of the new build at visit 7, the old one back at visit 14.
  const context = await phone(browser);
  const plan = {1: old, 7: renewed, 14: old};
  let live = old, sinceDeploy = 0;
  for (let n = 1; n <= 20; ++n) {
    if (plan[n] && plan[n] !== live) {
      deploy(plan[n]);
      live = plan[n];
      sinceDeploy = 0;
    }
    ++sinceDeploy;
    const seen = await visit(context, server.url);
    const which = seen.failed ? "FAILED" : seen.version === old.version ? "old" : seen.version === renewed.version ? "new" : seen.version;
    let verdict = "ok";
    if (seen.failed) {
      ++failures;
      verdict = "did not start: " + seen.failed;
    } else if (seen.version !== live.version) {
      if (sinceDeploy >= 2 || n === 1) ++stale, verdict = "STILL THE OTHER BUILD";
      else ++late, verdict = "the build before the deploy (the new one comes next start)";
    }
    console.log(`visit ${n}: ${live === old ? "old" : "new"} build deployed, ${which} ran, offline copy ${seen.worker || "-"}: ${verdict}`);
  }

  // A broken copy in the browser (the data cut short in the worker's cache): the page says so,
  // starts afresh from the network and plays, on the same progress.
  const page = await context.newPage();
  await open(page, server.url);
  const reloaded = page.waitForEvent("load");
  const backup = {...JSON.parse(await page.evaluate(() => window.ballclimb.exportProgress())), save_Cash: 4321};
  assert.equal(await page.evaluate((b) => window.ballclimb.importProgress(JSON.stringify(b)), backup), "");
  await reloaded;
  await until(page, "the main menu after the import", (s) => window.ballclimb.scene() === s, 30, scenes.mainMenu);
  const cut = await page.evaluate(async () => {
    const url = JSON.parse(document.getElementById("build").textContent).files.data.gz;
    const cache = await caches.open("ballclimb-build-" + window.ballclimb.build.version);
    const whole = await (await cache.match(url)).arrayBuffer();
    await cache.put(url, new Response(whole.slice(0, whole.byteLength >> 1)));
    return url;
  });
  await page.close();
  const broken = await context.newPage();
  const said = [];
  broken.on("console", (m) => { if (m.text().startsWith("the game's files")) said.push(m.text()); });
  await open(broken, server.url);
  assert.match(said.join(" "), /bytes, not/, "the page saw its files short");
  assert.deepEqual(JSON.parse(await broken.evaluate(() => window.ballclimb.exportProgress())), backup, "the progress after starting afresh");
  assert.equal(new URL(broken.url()).searchParams.has("fresh"), false, "the address is the page's own again");
  await until(broken, "a new offline copy", settled, 60);
  console.log(`a broken copy (${cut} cut in half): "${said[0]}", started afresh, progress kept`);
  await context.close();

  // A first visit on a phone network, through a relay that counts the bytes.
  const relay = await counted(server.url);
  const first = await phone(browser);
  const fresh = await first.newPage();
  const cdp = await first.newCDPSession(fresh);
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions", {offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8});
  await fresh.goto(relay.url);
  await until(fresh, "the first frame", () => window.ballclimb && window.ballclimb.timings.firstFrame !== null, 120);
  const atFirstFrame = relay.bytes();
  const firstFrame = await fresh.evaluate(() => window.ballclimb.timings.firstFrame);
  const progress = await fresh.evaluate(() => window.ballclimb.loading.progress);
  await until(fresh, "the main menu", (s) => window.ballclimb.scene() === s, 60, scenes.mainMenu);
  await until(fresh, "the offline copy of the first visit", settled, 120);
  assert.equal(await fresh.evaluate(() => window.ballclimb.loading.worker), "current");
  await fresh.waitForTimeout(500);  // any fetch the browser makes on its own (the manifest's icons)
  const total = relay.bytes();
  const bar = progress.filter(([ms]) => ms < firstFrame);
  const inFirstSecond = progress.filter(([ms]) => ms <= 1000);
  console.log(`first visit at 1.6 Mbit/s, 150 ms: ${(atFirstFrame / 1e6).toFixed(2)} MB over the wire to the first frame, ` +
              `${(total / 1e6).toFixed(2)} MB with the offline copy; first frame after ${(firstFrame / 1000).toFixed(1)} s; ` +
              `the bar moved ${bar.length} times, first at ${(progress[0][0] / 1000).toFixed(2)} s ` +
              `(${inFirstSecond.length ? (inFirstSecond.at(-1)[1] / 1e3).toFixed(0) : 0} kB in the first second)`);
  assert.ok(total <= 2.6e6, `a first visit is at most 2.6 MB over the wire, not ${total} bytes`);
  assert.ok(bar.length >= 10, "the launch screen's bar moves with the bytes");
  await first.close();
  relay.stop();
} finally {
  await browser.close();
  server.stop();
}
console.log(`visits that did not start: ${failures} of 20; from the second visit after a deploy on, still the other build: ${stale}; ` +
            `the first visit after a deploy on the build before: ${late} of 2`);
assert.equal(failures, 0, "every visit starts");
assert.equal(stale, 0, "from the second visit after a deploy on, the deployed build runs");
