// One side of a ZMODEM transfer with an independent JavaScript implementation,
// on standard input and output: what the interop tests put against the door.
//   node zmodem_peer.js zmodem.js|zmodem2 send FILE [OFFERED-NAME]
//   node zmodem_peer.js zmodem.js|zmodem2 receive DIR
// NODE_PATH names the folder holding the two packages. Exit status 0 after a
// complete transfer.
'use strict';
const fs = require('fs');
const path = require('path');
const [lib, verb, target, offered] = process.argv.slice(2);

function out(bytes) {
  if (bytes.length) process.stdout.write(Buffer.from(bytes));
}
function done(code, why) {
  if (why) process.stderr.write(why + '\n');
  process.stdout.write('', () => process.exit(code));
}
setTimeout(() => done(3, 'timed out'), 120000).unref();
process.stdin.on('end', () => done(2, 'line closed'));

if (lib === 'zmodem.js') {
  const Zmodem = require('zmodem.js');
  let session = null;
  const sentry = new Zmodem.Sentry({
    to_terminal() {},
    sender: out,
    on_retract() {},
    on_detect(detection) {
      session = detection.confirm();
      // An aborted session ends too: only a whole transfer counts.
      let complete = false;
      session.on('session_end', () => done(complete ? 0 : 1, complete ? '' : 'session ended early'));
      if (verb === 'send') {
        const data = fs.readFileSync(target);
        const name = offered || path.basename(target);
        session
          .send_offer({ name, size: data.length, mode: 0o644, mtime: new Date() })
          .then((xfer) => {
            if (!xfer) return done(1, 'skipped');
            for (let at = 0; at < data.length; at += 8192) xfer.send(data.subarray(at, at + 8192));
            return xfer.end().then(() => {
              complete = true;
              return session.close();
            });
          })
          .catch((e) => done(1, String(e)));
      } else {
        session.on('offer', (xfer) => {
          const chunks = [];
          xfer.on('input', (payload) => chunks.push(Buffer.from(payload)));
          xfer.accept().then(() => {
            fs.writeFileSync(path.join(target, path.basename(xfer.get_details().name)),
                             Buffer.concat(chunks));
            complete = true;
          });
        });
        session.start();
      }
    },
  });
  process.stdin.on('data', (d) => {
    try {
      sentry.consume(d);
    } catch (e) {
      done(1, String(e));
    }
  });
} else if (lib === 'zmodem2') {
  const z = require('zmodem2');
  const data = verb === 'send' ? fs.readFileSync(target) : null;
  const side = verb === 'send' ? new z.Sender(true) : new z.Receiver();
  let file = [];
  if (verb === 'send') side.startFile(offered || path.basename(target), data.length);
  const pump = () => {
    for (;;) {
      const bytes = side.drainOutgoing();
      if (!bytes.length) break;
      out(bytes);
      side.advanceOutgoing(bytes.length);
    }
    if (verb === 'send') {
      const want = side.pollFile();
      if (want) {
        side.feedFile(data.subarray(want.offset, want.offset + want.len));
        return pump();
      }
    } else {
      for (let chunk; (chunk = side.drainFile()).length; side.advanceFile(chunk.length))
        file.push(Buffer.from(chunk));
    }
    for (let event; (event = side.pollEvent()) !== null;) {
      if (event === 'FileComplete' && verb === 'send') side.finishSession();
      if (event === 'FileComplete' && verb === 'receive') {
        fs.writeFileSync(path.join(target, path.basename(side.getFileName())),
                         Buffer.concat(file));
        file = [];
      }
      if (event === 'SessionComplete') return done(0);
      return pump();
    }
  };
  process.stdin.on('data', (d) => {
    try {
      let at = 0;
      while (at < d.length) {
        const used = side.feedIncoming(d.subarray(at));
        at += used;
        pump();
        if (used === 0) break;
      }
    } catch (e) {
      done(1, String(e));
    }
  });
  pump();
} else {
  done(2, 'unknown library ' + lib);
}
