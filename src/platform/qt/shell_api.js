// The shell's script API, put into the launcher's page before the page's own script runs.
// The shell places Qt's qwebchannel.js in front of this text, in the same function scope, so
// that the channel class stays out of the page's reach.
if (!window.__KELVARON__) {
  const pending = new Map(); // call id -> { name, resolve, reject }
  const listeners = new Map(); // listener id -> { event, handler }
  const unsent = []; // calls made before the channel was ready
  let nextCall = 1;
  let nextListener = 1;
  let bridge = null;

  const parse = (json) => {
    try {
      return JSON.parse(json);
    } catch {
      return json;
    }
  };

  const settle = (id, ok, value) => {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    (ok ? call.resolve : call.reject)(value);
  };
  const lost = (id) => settle(id, false, `Command ${pending.get(id)?.name} failed`);
  // Replies settle in the order the launcher sends them: one still being fetched holds the ones
  // sent after it.
  let delivered = Promise.resolve();
  const inTurn = (id, ok, json, plain = false) => {
    delivered = delivered
      .then(() => json)
      .then((text) => settle(id, ok, plain ? text.slice(1, -1) : parse(text)), () => lost(id));
  };
  // A large reply waits in the launcher under a one-time key and is read as a plain body: the
  // channel would carry it as JSON inside JSON. The read starts at once. (The web engine's fetch
  // does not take the page's own scheme; a request does.)
  const fetchParked = (key) => {
    const body = new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      request.open('GET', `/.replies/${encodeURIComponent(key)}`);
      request.onload = () => (request.status === 200 ? resolve(request.responseText) : reject(request.status));
      request.onerror = reject;
      request.send();
    });
    body.catch(() => {}); // seen in turn
    return body;
  };

  new QWebChannel(qt.webChannelTransport, (channel) => {
    bridge = channel.objects.kelvaron;
    bridge.settled.connect((id, ok, valueJson) => inTurn(id, ok, valueJson));
    bridge.settledParked.connect((id, ok, key, plain) => inTurn(id, ok, fetchParked(key), plain));
    bridge.eventRaised.connect((listenerId, event, payloadJson) => {
      const listener = listeners.get(listenerId);
      if (listener) listener.handler({ event, id: listenerId, payload: parse(payloadJson) });
    });
    for (const call of unsent.splice(0)) bridge.invoke(...call);
  });

  // Commands answer in the order they were called, except the window's own, which answer at once;
  // the reply resolves, an error text rejects.
  const invoke = (name, args = {}) =>
    new Promise((resolve, reject) => {
      const argsJson = JSON.stringify(args) ?? 'null';
      const id = nextCall++;
      pending.set(id, { name: String(name), resolve, reject });
      if (bridge) bridge.invoke(id, String(name), argsJson);
      else unsent.push([id, String(name), argsJson]);
    });

  const unlisten = (event, id) => {
    listeners.delete(id);
    return invoke('plugin:event|unlisten', { event, eventId: id });
  };

  // Resolves with a function that ends the subscription; rejects when the window may not listen.
  const listen = (event, handler) => {
    const id = nextListener++;
    listeners.set(id, { event, handler });
    return invoke('plugin:event|listen', { event, handler: id }).then(
      () => () => unlisten(event, id),
      (error) => {
        listeners.delete(id);
        throw error;
      },
    );
  };

  const convertFileSrc = (path) => 'asset://localhost/' + encodeURIComponent(path);

  Object.defineProperty(window, '__KELVARON__', {
    value: Object.freeze({ invoke, listen, convertFileSrc }),
    enumerable: false,
    writable: false,
    configurable: false,
  });

  // The page marks its title bar with `-webkit-app-region: drag` (and what must stay clickable
  // inside it with `no-drag`): pressing there moves the window, a double press maximises it.
  const appRegion = (element) => {
    for (let el = element; el && el.nodeType === Node.ELEMENT_NODE; el = el.parentElement) {
      const region = getComputedStyle(el).getPropertyValue('-webkit-app-region');
      if (region === 'drag' || region === 'no-drag') return region;
    }
    return 'none';
  };
  window.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !bridge || appRegion(e.target) !== 'drag') return;
    e.preventDefault();
    if (e.detail === 2) bridge.toggleMaximize();
    else bridge.startDrag();
  });
}
