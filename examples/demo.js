'use strict';
// An example session against the loopback fake broker. Until the logins land it
// starts the broker, loads the addon and shows what the addon exports.
const addon = require('../index.js');
const { FakeBroker } = require('../tests/js/fake_broker/index.js');

async function main() {
  const broker = await FakeBroker.start({ tls: true });
  try {
    console.log(`fake broker listening at ${broker.url} (trusted through ${broker.caFile})`);
    const names = Object.keys(addon);
    const classes = names.filter((n) => typeof addon[n] === 'function');
    const enums = names.filter((n) => typeof addon[n] !== 'function');
    console.log(`\naddon exports ${names.length} names: ${enums.length} enumerations, ${classes.length} classes`);
    for (const n of enums) console.log(`  ${n}: ${Object.keys(addon[n]).join(', ')}`);
    for (const n of classes) {
      const members = Object.keys(addon[n].prototype);
      console.log(`  class ${n} (${members.length} members): ${members.join(', ')}`);
    }
  } finally {
    await broker.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
