import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import AppRoot from './AppRoot.jsx';
import { ACCOUNT, IDLE_PROGRESS, installFakeBridge, storeReply } from './test/fakeBridge.js';

const signedIn = (replies = {}) => installFakeBridge({ auth_restore: ACCOUNT, ...replies });
const playButton = () => screen.getByRole('button', { name: /ИГРАТЬ|ЗАГРУЗКА…|В ИГРЕ/ });

describe('start-up', () => {
  it('asks for the store, then the update check, skin, backgrounds and the account, in that order', async () => {
    const bridge = signedIn();
    render(<AppRoot />);
    await screen.findByRole('button', { name: 'ИГРАТЬ' });
    expect(bridge.calls.map(([name]) => name).filter((n) => n !== 'game_progress' && n !== 'bg_read_file')).toEqual([
      'store_get', 'update_check', 'skin_get', 'backgrounds_list', 'auth_restore',
    ]);
    for (const event of ['game:progress', 'game:state', 'game:exit', 'game:error']) expect(bridge.listening(event)).toBe(1);
  });
});
