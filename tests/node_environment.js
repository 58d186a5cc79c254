// Under Node the tests read VELMORA_CPU as a native test does: Emscripten
// gives a program its own environment, so the one variable is passed on.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  if (typeof process !== 'undefined' && process.env.VELMORA_CPU !== undefined) {
    ENV['VELMORA_CPU'] = process.env.VELMORA_CPU;
  }
});
