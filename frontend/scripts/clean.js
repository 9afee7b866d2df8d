// Remove build outputs: the compiled TypeScript and the prebuilt extension.
const fs = require('fs');
const path = require('path');
const root = path.join(__dirname, '..');
for (const target of ['lib', 'tsconfig.tsbuildinfo', path.join('..', 'vireolib', 'labextension')]) {
  fs.rmSync(path.join(root, target), { recursive: true, force: true });
}
