// What the browser tests and the figures share: the server of the build, Debian's Chromium
// driven by Playwright, a phone's screen with touch, and the game's own hooks (window.ballclimb).
import {spawn, execFileSync} from "node:child_process";
import {mkdirSync, readFileSync} from "node:fs";
import {createRequire} from "node:module";
import {join, resolve} from "node:path";

const require = createRequire(import.meta.url);
const {chromium} = require("playwright-core");

// Serves `root` on a free port of 127.0.0.1; resolves to {url, stop}.
export function serve(root) {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", [new URL("../serve.py", import.meta.url).pathname, root, "127.0.0.1:0", "--quiet"],
                         {stdio: ["ignore", "pipe", "inherit"]});
    server.on("error", reject);
    // The server goes with us, however we end.
    process.on("exit", () => server.kill());
    for (const signal of ["SIGINT", "SIGTERM"]) process.on(signal, () => process.exit(1));
    server.stdout.setEncoding("utf8");
    server.stdout.once("data", (line) => {
      const url = line.match(/http:\/\/\S+/);
      if (!url) return reject(new Error("the server said: " + line));
      resolve({url: url[0], stop: () => server.kill()});
    });
  });
}

// The build a site's index.html names: {version, tag, files: {js, wasm, data}}, each file
// {raw, size, gz, gzSize} (scripts/web-site writes it).
export function siteBuild(site) {
  const page = readFileSync(join(site, "index.html"), "utf8");
  return JSON.parse(page.match(/<script id="build" type="application\/json">(.*?)<\/script>/s)[1]);
}

// Chromium from the setting BALLCLIMB_CHROMIUM, else the one on PATH.
export function chromiumPath() {
  if (process.env.BALLCLIMB_CHROMIUM) return process.env.BALLCLIMB_CHROMIUM;
  try {
    return execFileSync("sh", ["-c", "command -v chromium || command -v chromium-browser"], {encoding: "utf8"}).trim();
  } catch {
    throw new Error("no chromium on PATH: install Debian's chromium, or set BALLCLIMB_CHROMIUM to a Chromium");
  }
}

// Headless Chromium drawing in software ("software": the page's canvas is read back into a
// software compositor every frame), or compositing on a GPU the way a phone does, here
// SwiftShader's emulated one ("gpu").
function options(drawing) {
  const gpu = drawing === "gpu" ? ["--use-angle=swiftshader", "--enable-unsafe-swiftshader"] : ["--disable-gpu"];
  return {
    executablePath: chromiumPath(),
    headless: true,
    // A closed network: no background connections. Sound waits for a gesture, as on a phone.
    args: [...gpu, "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--autoplay-policy=user-gesture-required"],
  };
}

export async function launch(drawing = "software") {
  return chromium.launch(options(drawing));
}

// A browser with a profile of its own on disk (what installing needs), as a phone's context.
export async function launchWithProfile(folder) {
  return chromium.launchPersistentContext(folder, {...options("software"), viewport: {width: 390, height: 844},
                                                   deviceScaleFactor: 3, isMobile: true, hasTouch: true});
}

// A phone in portrait: 390x844 CSS pixels at `scale` device pixels each, touch.
export function phone(browser, scale = 3) {
  return browser.newContext({viewport: {width: 390, height: 844}, deviceScaleFactor: scale, isMobile: true,
                             hasTouch: true});
}

// Waits until `test` (run in the page) is true, for at most `seconds`.
export async function until(page, what, test, seconds = 30, arg = undefined) {
  try {
    await page.waitForFunction(test, arg, {timeout: seconds * 1000, polling: 50});
  } catch (e) {
    throw new Error(`waited ${seconds} s for ${what}: ${e.message.split("\n")[0]}`);
  }
}

export const scenes = {mainMenu: 2, game: 3};

// Opens the game and waits for its first frame, then for the scene `scene`.
export async function open(page, url, scene = scenes.mainMenu) {
  await page.goto(url);
  await until(page, "the first frame", () => window.ballclimb && window.ballclimb.timings.firstFrame !== null);
  await until(page, `scene ${scene}`, (s) => window.ballclimb.scene() === s, 30, scene);
}

// Where an object of the scene on screen is (CSS pixels), once it is there and active.
export async function pointOf(page, name, seconds = 30) {
  await until(page, name, (n) => window.ballclimb.pointOf(n) !== null, seconds, name);
  return page.evaluate((n) => window.ballclimb.pointOf(n), name);
}

// Touches given as [{x, y}], all put down at once and lifted together, as thumbs do.
export async function touchTogether(page, points) {
  const cdp = await page.context().newCDPSession(page);
  const touchPoints = points.map((p, i) => ({x: p.x, y: p.y, id: i + 1}));
  await cdp.send("Input.dispatchTouchEvent", {type: "touchStart", touchPoints});
  await cdp.send("Input.dispatchTouchEvent", {type: "touchEnd", touchPoints: []});
  await cdp.detach();
}

// Where a test's screenshots go: <site>/shots/, or with UPDATE_DOCS=1 docs/web/, the pictures
// the README shows.
export function shotsFolder(site) {
  const folder = process.env.UPDATE_DOCS === "1" ? new URL("../../docs/web/", import.meta.url).pathname
                                                 : join(resolve(site), "shots") + "/";
  mkdirSync(folder, {recursive: true});
  return folder;
}

// In a page of the origin (page.evaluate(storageEntries)): every entry of the game's database as
// {key, bytes, value}, bytes an array of numbers when the entry is bytes (value null), else null
// and the value (a file's {name, value}).
export function storageEntries() {
  return new Promise((done, fail) => {
    const request = indexedDB.open("ballclimb-progress", 1);
    request.onupgradeneeded = () => request.result.createObjectStore("files");
    request.onerror = () => fail(request.error);
    request.onsuccess = () => {
      const db = request.result, files = db.transaction("files").objectStore("files");
      const keys = files.getAllKeys(), values = files.getAll();
      values.onsuccess = () => {
        db.close();
        done(keys.result.map((key, i) => {
          const v = values.result[i];
          const plain = (x) => (x instanceof Uint8Array ? [...x] : x);
          if (v instanceof Uint8Array) return {key, bytes: [...v], value: null};
          return {key, bytes: null, value: v && typeof v === "object" ? {name: v.name, value: plain(v.value)} : v};
        }));
      };
      values.onerror = () => fail(values.error);
    };
  });
}

// The progress as the page exports it, and the presses the game has taken.
export const progress = (page) => page.evaluate(() => JSON.parse(window.ballclimb.exportProgress()));
export const presses = (page) => page.evaluate(() => window.ballclimb.presses());
