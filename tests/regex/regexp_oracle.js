// The script engine's RegExp as the reference for the regex tests.
//
// Standard input: one case per line, a JSON array [pattern, subject, flags]
// with flags out of "g", "i", "m". Standard output: one line per case,
// "rejected" when RegExp refuses the pattern, else the numbers
//   groups count start end g1start g1end ... (per match)
// separated by spaces, with -1 -1 for a group that took no part. Global runs
// move on by one unit after an empty match, as String.prototype.replace does.
'use strict';
const fs = require('fs');

const out = [];
for (const line of fs.readFileSync(0, 'utf8').split('\n')) {
  if (line === '') continue;
  const [pattern, subject, flags] = JSON.parse(line);
  let re;
  try {
    re = new RegExp(pattern, flags + 'd');  // d: offsets of the groups too
  } catch (e) {
    out.push('rejected');
    continue;
  }
  const groups = new RegExp('(?:' + pattern + ')|', flags).exec('').length - 1;
  const matches = [];
  for (;;) {
    const m = re.exec(subject);
    if (m === null) break;
    for (const span of m.indices) matches.push(span ? `${span[0]} ${span[1]}` : '-1 -1');
    if (!re.global) break;
    if (m[0].length === 0) re.lastIndex++;
  }
  out.push(`${groups} ${matches.length / (groups + 1)}` + (matches.length ? ' ' + matches.join(' ') : ''));
}
fs.writeFileSync(1, out.join('\n') + '\n');
