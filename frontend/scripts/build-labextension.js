// Build the prebuilt JupyterLab extension into ../vireolib/labextension.
// The JupyterLab core metadata (shared packages and their versions) comes
// from the jupyterlab Python package of the environment the build runs in
// ($PYTHON, else python3 or python on PATH).
const { execFileSync, spawnSync } = require('child_process');
const path = require('path');
const fs = require('fs');

function corePath() {
  const candidates = [process.env.PYTHON, 'python3', 'python'].filter(Boolean);
  const code = 'import os, jupyterlab; print(os.path.join(os.path.dirname(jupyterlab.__file__), "staging"))';
  for (const python of candidates) {
    try {
      const dir = execFileSync(python, ['-c', code], { encoding: 'utf8' }).trim();
      if (fs.existsSync(path.join(dir, 'package.json'))) {
        return dir;
      }
    } catch (err) {
      // try the next interpreter
    }
  }
  throw new Error('jupyterlab (Python) is needed to build the extension: set PYTHON to an interpreter that has it');
}

const builder = require.resolve('@jupyterlab/builder/lib/build-labextension.js');
const args = [builder, '--core-path', corePath(), ...process.argv.slice(2), '.'];
const result = spawnSync(process.execPath, args, { stdio: 'inherit', cwd: path.join(__dirname, '..') });
if (result.status === 0) {
  // tells `jupyter labextension list` that pip installed it
  fs.copyFileSync(path.join(__dirname, '..', 'install.json'), path.join(__dirname, '..', '..', 'vireolib', 'labextension', 'install.json'));
}
process.exit(result.status === null ? 1 : result.status);
