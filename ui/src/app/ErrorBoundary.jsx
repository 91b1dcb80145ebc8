import { Component } from 'react';

const SCREEN = {
  position: 'fixed',
  inset: 0,
  zIndex: 999,
  background: '#0a0c0f',
  color: '#ff6b6b',
  fontFamily: 'monospace',
  fontSize: 13,
  padding: 40,
  overflow: 'auto',
};
const TEXT = { whiteSpace: 'pre-wrap', wordBreak: 'break-word' };
const RETRY = { marginTop: 20, padding: '8px 16px', cursor: 'pointer' };

const messageOf = (error) => (error && error.message ? error.message : String(error));

// Turns a failure of the page into an error screen; the text also goes to the native log. The
// bridge module is bypassed on purpose: the failure may be that the bridge has no shell.
export default class ErrorBoundary extends Component {
  constructor(props) {
    super(props);
    this.state = { error: null };
  }

  static getDerivedStateFromError(error) {
    return { error: messageOf(error) };
  }

  componentDidCatch(error, info) {
    const shell = globalThis.__KELVARON__;
    if (!shell) return;
    try {
      const message = `${messageOf(error)}\n${info?.componentStack ?? ''}`;
      Promise.resolve(shell.invoke('log_web_error', { message })).catch(() => {});
    } catch {
      // the log is best effort
    }
  }

  render() {
    if (this.state.error === null) return this.props.children;
    return (
      <div style={SCREEN} role="alert">
        <b>Ошибка интерфейса</b>
        <pre style={TEXT}>{this.state.error}</pre>
        <button type="button" style={RETRY} onClick={() => this.setState({ error: null })}>
          Попробовать снова
        </button>
      </div>
    );
  }
}
