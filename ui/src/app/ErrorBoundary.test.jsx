import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import AppRoot from './AppRoot.jsx';
import ErrorBoundary from './ErrorBoundary.jsx';
import { installFakeBridge } from '../test/fakeBridge.js';

// React reports caught render failures on the console; the tests expect them.
const quietConsole = () => vi.spyOn(console, 'error').mockImplementation(() => {});

describe('error boundary', () => {
  it('shows the missing shell as the error screen instead of an empty window', () => {
    quietConsole();
    render(
      <ErrorBoundary>
        <AppRoot />
      </ErrorBoundary>,
    );
    expect(screen.getByText('Ошибка интерфейса')).toBeInTheDocument();
    expect(screen.getByText('Kelvaron API недоступен')).toBeInTheDocument();
  });

  it('logs the failure with its component stack and renders the children anew on retry', async () => {
    quietConsole();
    const bridge = installFakeBridge({ log_web_error: null });
    let broken = true;
    function Fragile() {
      if (broken) throw new Error('нет данных');
      return <p>работает</p>;
    }
    render(
      <ErrorBoundary>
        <Fragile />
      </ErrorBoundary>,
    );
    expect(screen.getByText('нет данных')).toBeInTheDocument();
    const [{ message }] = bridge.callsOf('log_web_error');
    expect(message).toMatch(/^нет данных\n[\s\S]*Fragile/);

    broken = false;
    await userEvent.click(screen.getByRole('button', { name: 'Попробовать снова' }));
    expect(screen.getByText('работает')).toBeInTheDocument();
  });

  it('shows a thrown value without a message as its text, even when the log call throws', () => {
    quietConsole();
    globalThis.__KELVARON__ = {
      invoke: () => {
        throw new Error('channel closed');
      },
    };
    function Throws() {
      throw 'plain text'; // eslint-disable-line no-throw-literal
    }
    render(
      <ErrorBoundary>
        <Throws />
      </ErrorBoundary>,
    );
    expect(screen.getByText('plain text')).toBeInTheDocument();
  });
});
