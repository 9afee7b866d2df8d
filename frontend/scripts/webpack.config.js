// plotly.js comes minified by its makers (plotly.js-dist-min): the chunk
// that holds it is marked minified before the minifier runs, which then
// leaves it as it is (minifying its 4.6 MB again took nine tenths of the
// build's time, and saved nothing); the rest is minified as webpack does
// by default.
const MINIFIED_BY_ITS_MAKERS = /[\\/]node_modules[\\/]plotly\.js-dist-min[\\/]/;

class KeepMinifiedChunks {
  apply(compiler) {
    const { Compilation } = compiler.webpack;
    compiler.hooks.compilation.tap('KeepMinifiedChunks', compilation => {
      compilation.hooks.processAssets.tap(
        { name: 'KeepMinifiedChunks', stage: Compilation.PROCESS_ASSETS_STAGE_OPTIMIZE_SIZE - 1 },
        () => {
          for (const chunk of compilation.chunks) {
            const modules = [...compilation.chunkGraph.getChunkModulesIterable(chunk)];
            if (modules.some(module => MINIFIED_BY_ITS_MAKERS.test(module.resource || ''))) {
              for (const file of chunk.files) {
                compilation.updateAsset(file, source => source, { minimized: true });
              }
            }
          }
        }
      );
    });
  }
}

module.exports = { plugins: [new KeepMinifiedChunks()] };
