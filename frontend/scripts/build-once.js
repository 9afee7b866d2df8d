// Build the prebuilt extension (`npm run build:prod`) unless
// ../vireolib/labextension already holds the build of exactly these sources:
// a checkout's wheels for several Pythons then share one build. The build
// keeps the digest of every source file it was made from, and of every file
// it made (package.json, static/...), in
// ../vireolib/labextension/build-sources.json; check-built.py reads it where
// the build runs without node and npm.
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');

const root = path.join(__dirname, '..');
const outdir = path.join(root, '..', 'vireolib', 'labextension');
const built = path.join(outdir, 'package.json');
const record = path.join(outdir, 'build-sources.json');
const INPUTS = ['package.json', 'package-lock.json', 'tsconfig.json', 'install.json', 'scripts', 'src', 'style'];

// Python's bytecode cache (a Python that ran check-built.py may leave one in
// scripts/): no source of the build, and check-built.py leaves it out too
function bytecode(name) {
  return name === '__pycache__' || name.endsWith('.pyc');
}

function files(relative, base = root) {
  const full = path.join(base, relative);
  if (!fs.existsSync(full)) {
    return [];
  }
  if (!fs.statSync(full).isDirectory()) {
    return [relative.split(path.sep).join('/')];
  }
  return fs.readdirSync(full).filter(name => !bytecode(name)).sort()
    .flatMap(name => files(path.join(relative, name), base));
}

function sha256(file) {
  return crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
}

function sources() {
  const digests = {};
  for (const file of INPUTS.flatMap(input => files(input))) {
    digests[file] = sha256(path.join(root, file));
  }
  return digests;
}

// every file of the build but this record (in a sorted order that does
// not depend on the locale: Python reads them back the same)
function builtFiles() {
  const digests = {};
  for (const file of files('.', outdir).map(f => f.replace(/^\.\//, '')).filter(f => f !== 'build-sources.json').sort()) {
    digests[file] = sha256(path.join(outdir, file));
  }
  return digests;
}

function current() {
  return JSON.stringify({ sources: sources(), built: fs.existsSync(built) ? builtFiles() : null }, null, 1);
}

if (process.argv.includes('--record')) {
  // the end of every production build (`npm run build:prod`)
  fs.writeFileSync(record, current());
  process.exit(0);
}
if (fs.existsSync(record) && fs.readFileSync(record, 'utf8') === current()) {
  console.log('The JupyterLab extension in vireolib/labextension is built from these sources: kept');
  process.exit(0);
}
const npm = process.env.npm_execpath;
const result = npm
  ? spawnSync(process.execPath, [npm, 'run', 'build:prod'], { stdio: 'inherit', cwd: root })
  : spawnSync('npm', ['run', 'build:prod'], { stdio: 'inherit', cwd: root });
process.exit(result.status === null ? 1 : result.status);
