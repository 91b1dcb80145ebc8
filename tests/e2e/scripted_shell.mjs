// Native replies scripted in the page: the shell API the page gets answers the commands named in
// sessionStorage "kv-e2e-replies" with the scripted reply (or refusal) and passes every other one
// on, so a test can hold a state (a launch, an update, a long text) as long as it needs. The test
// can also raise an event to the page's subscriptions, as the native side raises them
// (emitEvent).

// Runs in the page before its own script (page.evaluateOnNewDocument).
export function scriptedShell() {
  const define = Object.defineProperty;
  Object.defineProperty = function (target, name, descriptor) {
    if (target === window && name === '__KELVARON__' && descriptor.value) {
      const shell = descriptor.value;
      const invoke = (command, args) => {
        const replies = JSON.parse(sessionStorage.getItem('kv-e2e-replies') ?? '{}');
        if (command in replies) {
          const reply = replies[command];
          // A refusal, as the native side gives it: the promise fails with its text.
          if (reply && typeof reply === 'object' && 'refusedWith' in reply) return Promise.reject(reply.refusedWith);
          return Promise.resolve(reply);
        }
        return args === undefined ? shell.invoke(command) : shell.invoke(command, args);
      };
      const subscribed = [];
      const listen = (event, handler) => {
        subscribed.push({ event, handler });
        return shell.listen(event, handler);
      };
      window.__kvE2eEmit = (event, payload) => {
        for (const s of subscribed) if (s.event === event) s.handler({ event, id: 0, payload });
      };
      descriptor = { ...descriptor, value: Object.freeze({ ...shell, invoke, listen }) };
    }
    return define.call(this, target, name, descriptor);
  };
}

// A scripted reply that refuses the command with `text`.
export const refusal = (text) => ({ refusedWith: text });

// Replaces the scripted replies; they hold from the next command on, across reloads.
export const setReplies = (page, replies) =>
  page.evaluate((json) => sessionStorage.setItem('kv-e2e-replies', json), JSON.stringify(replies));

// Raises `event` with `payload` to the page's subscriptions of it.
export const emitEvent = (page, event, payload) => page.evaluate((e, p) => window.__kvE2eEmit(e, p), event, payload);
