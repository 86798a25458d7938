// Plays the update dialog's progress movie in Ruffle (a Flash runtime) inside
// headless Chromium, calls the movie's "flashGotoAndPlay" through its external
// interface the way the client does, and saves what the player shows after
// each call.
//
//   node play_progress_movie.mjs MOVIE.swf OUT_DIR PERCENT...
//
// Writes OUT_DIR/progress-<n>-<percent>.png (n counts the calls from 1, so a
// percent may come back) and prints one JSON line: the files written and what
// Ruffle reported. The page, Ruffle's files (it loads its wasm by address) and
// the movie are served from a loopback HTTP server of this script's own.
// Every wait is bounded; a failure exits non-zero and says where it stopped.
// TARNWICK_CHROMIUM names the browser (default Debian's /usr/bin/chromium);
// TARNWICK_RUFFLE_RENDERER picks Ruffle's renderer: "canvas" by default, the
// plainest without a GPU ("webgl" runs on the software rasteriser; it drew
// the same bars, column for column).

import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const RUFFLE_DIR = path.join(HERE, "node_modules", "@ruffle-rs", "ruffle");
const CHROMIUM = process.env.TARNWICK_CHROMIUM || "/usr/bin/chromium";
const STAGE = { width: 480, height: 50 };
const WAIT_MS = 90000; // a loaded machine has taken 40 s from start to the published callback
const RENDERER = process.env.TARNWICK_RUFFLE_RENDERER || "canvas";

const TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript",
    ".wasm": "application/wasm",
    ".map": "application/json",
    ".swf": "application/x-shockwave-flash",
};

// The player fills the page's only element at the movie's own size, so the
// stage maps one to one onto screen pixels.
const PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><title>progress movie</title>
<style>html, body { margin: 0; background: #ff00ff; }
#stage { width: ${STAGE.width}px; height: ${STAGE.height}px; }</style></head>
<body><div id="stage"></div>
<script>
window.RufflePlayer = window.RufflePlayer || {};
window.movieState = { loaded: false, error: null, metadata: null };
window.addEventListener("DOMContentLoaded", () => {
    const player = window.RufflePlayer.newest().createPlayer();
    player.id = "player";
    player.style.width = "${STAGE.width}px";
    player.style.height = "${STAGE.height}px";
    player.addEventListener("loadedmetadata", () => { window.movieState.metadata = player.metadata; });
    player.addEventListener("loadeddata", () => { window.movieState.loaded = true; });
    player.addEventListener("error", (e) => { window.movieState.error = String(e.error || e); });
    document.getElementById("stage").appendChild(player);
    player.ruffle().load({
        url: "/movie.swf",
        allowScriptAccess: true,
        autoplay: "on",
        unmuteOverlay: "hidden",
        splashScreen: false,
        letterbox: "off",
        contextMenu: "off",
        warnOnUnsupportedContent: false,
        logLevel: "warn",
        preferredRenderer: "${RENDERER}",
    }).catch((e) => { window.movieState.error = String(e); });
});
</script>
<script src="/ruffle/ruffle.js"></script>
</body></html>`;

function fail(message) {
    process.stderr.write(`play_progress_movie: ${message}\n`);
    process.exit(1);
}

const notFound = [];
const started = Date.now();
const log = [];
const note = (text) => log.push(`${((Date.now() - started) / 1000).toFixed(1)} s ${text}`);

function serve(moviePath) {
    const server = http.createServer((request, response) => {
        const url = new URL(request.url, "http://127.0.0.1");
        let file = null;
        let body = null;
        if (url.pathname === "/" || url.pathname === "/index.html") {
            body = Buffer.from(PAGE);
            file = "index.html";
        } else if (url.pathname === "/movie.swf") {
            file = moviePath;
        } else if (url.pathname.startsWith("/ruffle/")) {
            // Only files directly in Ruffle's folder: no way out of it.
            const name = path.basename(url.pathname);
            if (name === url.pathname.slice("/ruffle/".length)) file = path.join(RUFFLE_DIR, name);
        }
        try {
            if (body === null && file !== null) body = fs.readFileSync(file);
        } catch {
            body = null;
        }
        if (body === null) {
            if (url.pathname !== "/favicon.ico") notFound.push(url.pathname);
            response.writeHead(404, { "Content-Type": "text/plain" });
            response.end("not found\n");
            return;
        }
        response.writeHead(200, {
            "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
            "Content-Length": body.length,
            "Cache-Control": "no-store",
        });
        response.end(body);
    });
    return new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(0, "127.0.0.1", () => resolve(server));
    });
}

async function main() {
    const [moviePath, outDir, ...percents] = process.argv.slice(2);
    if (!moviePath || !outDir || percents.length === 0)
        fail("usage: node play_progress_movie.mjs MOVIE.swf OUT_DIR PERCENT...");
    if (!fs.existsSync(moviePath)) fail(`no movie at ${moviePath}`);
    if (!fs.existsSync(path.join(RUFFLE_DIR, "ruffle.js"))) fail(`Ruffle is not installed in ${RUFFLE_DIR}`);
    fs.mkdirSync(outDir, { recursive: true });

    const server = await serve(path.resolve(moviePath));
    const origin = `http://127.0.0.1:${server.address().port}`;
    let browser = null;
    try {
        browser = await chromium.launch({
            executablePath: CHROMIUM,
            headless: true,
            timeout: WAIT_MS,
            // For the WebGL renderer: no GPU here, so the software rasteriser.
            args: ["--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
        });
        note("browser started");
        const page = await browser.newPage({ viewport: { width: 640, height: 120 }, deviceScaleFactor: 1 });
        page.setDefaultTimeout(WAIT_MS);
        page.on("console", (m) => note(`${m.type()}: ${m.text()}`));
        page.on("pageerror", (e) => note(`pageerror: ${e.message}`));
        await page.goto(`${origin}/`);
        note("page loaded");

        // The callback exists on the player element once the movie's first
        // frame has run and registered it.
        await page.waitForFunction(
            () => window.movieState.error !== null || typeof document.getElementById("player")?.flashGotoAndPlay === "function",
        ).catch(() => fail(`"flashGotoAndPlay" never appeared on the player\n${log.join("\n")}`));
        note("callback published");
        const state = await page.evaluate(() => window.movieState);
        if (state.error) fail(`Ruffle failed: ${state.error}\n${log.join("\n")}`);

        const player = page.locator("#player");
        const shots = [];
        for (const [index, percent] of percents.entries()) {
            const answer = await page.evaluate((p) => {
                const result = document.getElementById("player").flashGotoAndPlay(p);
                return result === undefined ? null : result;
            }, percent);
            // Let Ruffle draw at least two frames of its own after the call.
            await page.evaluate(() => new Promise((done) => {
                let left = 3;
                const tick = () => (--left > 0 ? requestAnimationFrame(tick) : setTimeout(done, 100));
                requestAnimationFrame(tick);
            }));
            const file = path.join(outDir, `progress-${index + 1}-${percent}.png`);
            await player.screenshot({ path: file, animations: "allow" });
            shots.push({ percent, file, answer });
            note(`shot ${file}`);
        }
        const metadata = await page.evaluate(() => window.movieState.metadata);
        if (notFound.length) note(`not found: ${notFound.join(", ")}`);
        process.stdout.write(JSON.stringify({ shots, metadata, log }) + "\n");
    } finally {
        if (browser) await browser.close();
        server.close();
    }
}

const watchdog = setTimeout(() => fail(`gave up after 240 s\n${log.join("\n")}`), 240000);
watchdog.unref();
main().catch((e) => fail(e.stack || String(e)));
