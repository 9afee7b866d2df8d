// Build the prebuilt extension (`npm run build:prod`) unless
// ../vireolib/labextension already holds the build of exactly these sources:
// a checkout's wheels for several Pythons then share one build. The digest of
// the sources and of the build they gave is kept in ../build.
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');

const root = path.join(__dirname, '..');
const built = path.join(root, '..', 'vireolib', 'labextension', 'package.json');
const stamp = path.join(root, '..', 'build', 'labextension-sources.sha256');
const INPUTS = ['package.json', 'package-lock.json', 'tsconfig.json', 'install.json', 'scripts', 'src', 'style'];

function files(relative) {
  const full = path.join(root, relative);
  if (!fs.existsSync(full)) {
    return [];
  }
  if (!fs.statSync(full).isDirectory()) {
    return [relative];
  }
  return fs.readdirSync(full).sort().flatMap(name => files(path.join(relative, name)));
}

function digest() {
  const hash = crypto.createHash('sha256');
  for (const file of INPUTS.flatMap(files)) {
    hash.update(file + '\0');
    hash.update(fs.readFileSync(path.join(root, file)));
    hash.update('\0');
  }
  return hash.digest('hex');
}

function builtDigest() {
  return crypto.createHash('sha256').update(fs.readFileSync(built)).digest('hex');
}

const sources = digest();
if (fs.existsSync(built) && fs.existsSync(stamp) && fs.readFileSync(stamp, 'utf8') === `${sources} ${builtDigest()}`) {
  console.log('The JupyterLab extension in vireolib/labextension is built from these sources: kept');
  process.exit(0);
}
fs.rmSync(stamp, { force: true });
const npm = process.env.npm_execpath;
const result = npm
  ? spawnSync(process.execPath, [npm, 'run', 'build:prod'], { stdio: 'inherit', cwd: root })
  : spawnSync('npm', ['run', 'build:prod'], { stdio: 'inherit', cwd: root });
if (result.status !== 0) {
  process.exit(result.status === null ? 1 : result.status);
}
fs.mkdirSync(path.dirname(stamp), { recursive: true });
fs.writeFileSync(stamp, `${sources} ${builtDigest()}`);
