// How this copy of the page runs. Served by `toysim serve` it follows the server's
// engine; scripts/build-web.sh writes its own copy of this file into the static site,
// where the page runs the engine itself.
export const config = { mode: 'server' };
