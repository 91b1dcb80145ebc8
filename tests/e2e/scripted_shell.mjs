// Native replies scripted in the page: the shell API the page gets answers the commands named in
// sessionStorage "kv-e2e-replies" with the scripted reply and passes every other one on, so a
// test can hold a state (a launch, an update, a long text) as long as it needs.

// Runs in the page before its own script (page.evaluateOnNewDocument).
export function scriptedShell() {
  const define = Object.defineProperty;
  Object.defineProperty = function (target, name, descriptor) {
    if (target === window && name === '__KELVARON__' && descriptor.value) {
      const shell = descriptor.value;
      const invoke = (command, args) => {
        const replies = JSON.parse(sessionStorage.getItem('kv-e2e-replies') ?? '{}');
        if (command in replies) return Promise.resolve(replies[command]);
        return args === undefined ? shell.invoke(command) : shell.invoke(command, args);
      };
      descriptor = { ...descriptor, value: Object.freeze({ ...shell, invoke }) };
    }
    return define.call(this, target, name, descriptor);
  };
}

// Replaces the scripted replies; they hold from the next command on, across reloads.
export const setReplies = (page, replies) =>
  page.evaluate((json) => sessionStorage.setItem('kv-e2e-replies', json), JSON.stringify(replies));
