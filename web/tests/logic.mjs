// The frame logic of the wasm build beside the desktop build's (a benchmark: it prints, it does
// not judge): the same headless game, the expert bot on one seed for the same frames, run as
// wasm under node and as the desktop game in turn, each timing its own frames' logic (the
// scripts, physics and draw list; not start-up, not the painting) with --logic-times. The pairs
// alternate which build goes first, so that a machine growing busier or quieter weighs on both.
//   node web/tests/logic.mjs [build-wasm/ballclimb_node.js build/ballclimb] [--pairs N] [--frames N] [--seed N]
//                            [--compiled]
// With --compiled, node compiles the whole module with V8's optimizing compiler before the game
// starts: the frames then run only optimized code, as the desktop build's do. Without it V8 runs
// each function first from its quick baseline compiler and optimizes the ones that turn out hot,
// so the figure includes that warm-up (most of it in the first game's first seconds and load).
// Prints each pair's ratio, then the median ratio with its spread (lowest to highest, and the
// middle half). Also used by web/tests/figures.mjs.
import {spawnSync} from "node:child_process";
import {existsSync, mkdtempSync, rmSync} from "node:fs";
import {tmpdir} from "node:os";
import {join} from "node:path";
import {fileURLToPath} from "node:url";

// The stores go to memory when the machine has a tmpfs there: the disk's syncs, which the
// scripts' saves wait for in both builds alike, are no part of the logic.
const scratch = existsSync("/dev/shm") ? "/dev/shm" : tmpdir();

// One run: its logic seconds, frames and draw items (the last two tell that both played alike).
function timedRun(command, prefix, seed, frames) {
  const data = mkdtempSync(join(scratch, "ballclimb-logic-"));
  try {
    const args = [...prefix, "--headless", "--autoplay", "expert", "--seed", String(seed), "--frames", String(frames),
                  "--logic-times", "--data-dir", data];
    const run = spawnSync(command, args, {encoding: "utf8", stdio: ["ignore", "ignore", "pipe"]});
    const found = /logic times: (\d+) frames, ([0-9.]+) s, .*, (\d+) draw items/.exec(run.stderr || "");
    if (run.status !== 0 || !found) {
      throw new Error(`${command} ${args.join(" ")} exited ${run.status}: ${(run.stderr || "").trim().split("\n").pop()}`);
    }
    return {frames: Number(found[1]), seconds: Number(found[2]), items: Number(found[3])};
  } finally {
    rmSync(data, {recursive: true, force: true});
  }
}

const sorted = (xs) => [...xs].sort((a, b) => a - b);
// The q-quantile, interpolated between the nearest ranks.
function quantile(xs, q) {
  const s = sorted(xs), at = (s.length - 1) * q, low = Math.floor(at);
  return low + 1 < s.length ? s[low] + (s[low + 1] - s[low]) * (at - low) : s[low];
}

// Runs `pairs` pairs; returns the ratios and each build's seconds. Throws when a pair's two runs
// did not play the same frames.
export function logicRatio({wasmGame, nativeGame, pairs = 10, frames = 30000, seed = 7, compiled = false,
                            say = () => {}}) {
  const v8 = compiled ? ["--no-liftoff", "--no-wasm-lazy-compilation"] : [];
  const wasm = () => timedRun("node", [...v8, "--no-experimental-fetch", wasmGame], seed, frames);
  const native = () => timedRun(nativeGame, [], seed, frames);
  const ratios = [], wasmSeconds = [], nativeSeconds = [];
  for (let i = 0; i < pairs; ++i) {
    let w, n;
    if (i % 2 === 0) {
      n = native();
      w = wasm();
    } else {
      w = wasm();
      n = native();
    }
    if (w.frames !== n.frames || w.items !== n.items) {
      throw new Error(`the builds played different games: wasm ${w.frames} frames and ${w.items} draw items, ` +
                      `desktop ${n.frames} and ${n.items}`);
    }
    ratios.push(w.seconds / n.seconds);
    wasmSeconds.push(w.seconds);
    nativeSeconds.push(n.seconds);
    say(`pair ${i + 1}: wasm ${w.seconds.toFixed(3)} s, desktop ${n.seconds.toFixed(3)} s: ${(w.seconds / n.seconds).toFixed(3)}x`);
  }
  return {ratios, wasmSeconds, nativeSeconds, frames, seed, pairs, compiled};
}

export function describe({ratios, wasmSeconds, nativeSeconds, frames, seed, pairs, compiled}) {
  const f3 = (x) => x.toFixed(3);
  return `frame logic, ${frames} frames of the expert bot, seed ${seed}, ${pairs} interleaved pairs` +
         `${compiled ? ", wasm compiled whole before it runs" : ""}: ` +
         `wasm ${f3(quantile(wasmSeconds, 0.5))} s, desktop ${f3(quantile(nativeSeconds, 0.5))} s (medians); ` +
         `wasm/desktop ${f3(quantile(ratios, 0.5))}x median, ${f3(quantile(ratios, 0.25))}-${f3(quantile(ratios, 0.75))}x ` +
         `middle half, ${f3(Math.min(...ratios))}-${f3(Math.max(...ratios))}x lowest to highest`;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const positional = [], options = {pairs: 10, frames: 30000, seed: 7};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; ++i) {
    const name = argv[i].startsWith("--") ? argv[i].slice(2) : null;
    if (name === null) {
      positional.push(argv[i]);
    } else if (name === "compiled") {
      options.compiled = true;
    } else if (name in options && /^\d+$/.test(argv[i + 1] || "") && Number(argv[i + 1]) > 0) {
      options[name] = Number(argv[++i]);
    } else {
      console.error(`usage: node web/tests/logic.mjs [WASM_GAME NATIVE_GAME] [--pairs N] [--frames N] [--seed N] ` +
                    `[--compiled]`);
      process.exit(2);
    }
  }
  const [wasmGame = "build-wasm/ballclimb_node.js", nativeGame = "build/ballclimb"] = positional;
  const result = logicRatio({wasmGame, nativeGame, ...options, say: (line) => console.log(line)});
  console.log(describe(result));
}
