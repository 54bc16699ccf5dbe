// Prints how many pixels pixelmatch finds differing between two PNG files.
// usage: node pixelmatch-count.mjs PIXELMATCH_DIR A.png B.png THRESHOLD AA
// PIXELMATCH_DIR is the npm prefix that pixelmatch and pngjs are installed
// in; AA is 1 to accept anti-aliased pixels (its includeAA false), else 0.
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

const [dir, fileA, fileB, threshold, aa] = process.argv.slice(2);
const modules = path.join(dir, 'node_modules');
const pixelmatch = (await import(pathToFileURL(path.join(modules, 'pixelmatch', 'index.js')))).default;
const {PNG} = (await import(pathToFileURL(path.join(modules, 'pngjs', 'lib', 'png.js')))).default;
const a = PNG.sync.read(fs.readFileSync(fileA));
const b = PNG.sync.read(fs.readFileSync(fileB));
const count = pixelmatch(a.data, b.data, null, a.width, a.height,
                         {threshold: Number(threshold), includeAA: aa !== '1'});
console.log(count);
