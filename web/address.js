// The setting in the page's address, so that a link shows what its sender
// saw: #rotation=10&ratio=0&density=40&pattern=hex&method=merge, the bars'
// positions and the names of the core's lattice kinds and drawing methods.

export const kAddressKeys = ['rotation', 'ratio', 'density', 'pattern', 'method'];

// The address's fragment for a whole setting (the names of state()).
export function addressOf(setting) {
  return '#' + kAddressKeys.map((k) => `${k}=${encodeURIComponent(String(setting[k]))}`).join('&');
}

// What a fragment says, as far as it says it clearly: an object with those
// of the five settings it gives a valid value, the rest left out. A
// position is a whole number in decimal within its bar's range, a kind or
// method one of the core's names; a number out of range is left out, not
// held to the range, as a link that asks for something this page cannot
// show should not show something else instead. A setting named twice says
// nothing clear and is left out too. Never throws: an address is what
// anybody typed.
export function settingFromAddress(fragment, tables) {
  const found = {};
  if (typeof fragment !== 'string') return found;
  const values = new Map();
  for (const [key, value] of new URLSearchParams(fragment.replace(/^#/, ''))) {
    values.set(key, values.has(key) ? null : value);
  }
  kAddressKeys.slice(0, 3).forEach((key, i) => {
    const text = values.get(key), bar = tables.bars[i];
    if (typeof text !== 'string' || !/^[0-9]{1,9}$/.test(text)) return;
    const position = Number(text);
    if (position >= bar.min && position <= bar.max) found[key] = position;
  });
  const kind = tables.kinds.find((k) => k.name === values.get('pattern'));
  if (kind) found.pattern = kind.name;
  const method = tables.methods.find((m) => m.name === values.get('method'));
  if (method) found.method = method.name;
  return found;
}
