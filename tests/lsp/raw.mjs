// A bare client for `quarvel lsp` that writes frames byte for byte, so that
// malformed ones can be sent too, and reads the server's frames strictly.
import { spawn } from 'node:child_process';

export function startRaw(bin) {
  const proc = spawn(bin, ['lsp'], { stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  proc.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => proc.on('exit', (code) => resolve(code)));
  let buf = Buffer.alloc(0);
  const messages = [];
  let wake = null;
  proc.stdout.on('data', (d) => {
    buf = Buffer.concat([buf, d]);
    for (;;) {
      const head = buf.indexOf('\r\n\r\n');
      if (head < 0) break;
      const m = /^Content-Length: (\d+)$/.exec(buf.subarray(0, head).toString('latin1'));
      if (!m) throw new Error(`bad header from the server: ${buf.subarray(0, head)}`);
      const n = Number(m[1]);
      if (buf.length < head + 4 + n) break;
      messages.push(JSON.parse(buf.subarray(head + 4, head + 4 + n).toString('utf8')));
      buf = buf.subarray(head + 4 + n);
    }
    if (wake) wake();
  });
  const c = {
    proc,
    exited,
    stderr: () => stderr,
    // Writes bytes as they are.
    raw(bytes) {
      return new Promise((resolve) => (proc.stdin.write(bytes) ? resolve() : proc.stdin.once('drain', resolve)));
    },
    send(msg) {
      const body = Buffer.from(JSON.stringify({ jsonrpc: '2.0', ...msg }), 'utf8');
      return c.raw(Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]));
    },
    // The first message (in arrival order) that pred accepts, removed from the queue.
    async next(pred = () => true) {
      for (;;) {
        const i = messages.findIndex(pred);
        if (i >= 0) return messages.splice(i, 1)[0];
        await new Promise((resolve) => (wake = resolve));
      }
    },
    async request(id, method, params) {
      await c.send({ id, method, params });
      return c.next((m) => m.id === id && m.method === undefined);
    },
    has: (pred) => messages.some(pred),
    drop: (pred) => {
      for (let i = messages.length - 1; i >= 0; --i) if (pred(messages[i])) messages.splice(i, 1);
    },
  };
  return c;
}
