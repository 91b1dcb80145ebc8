import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import Sidebar, { faceStyle } from './Sidebar.jsx';

// A PNG header claiming 64 × height.
const pngOf = (height) => {
  const bytes = new Uint8Array(32);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52, 0, 0, 0, 64, 0, 0, 0, height]);
  return btoa(String.fromCharCode(...bytes));
};

describe('sidebar', () => {
  it('marks the current server, selects, opens the profile and signs out', async () => {
    const props = { onSelect: vi.fn(), onProfile: vi.fn(), onLogout: vi.fn() };
    const { rerender } = render(<Sidebar current="create" skinBase64={null} {...props} />);
    const chips = document.querySelectorAll('.server-chip');
    expect(chips).toHaveLength(1);
    expect(chips[0]).toHaveClass('active');
    await userEvent.click(chips[0]);
    expect(props.onSelect).toHaveBeenCalledWith('create');

    expect(document.querySelector('.avatar-ph')).not.toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Профиль' }));
    await userEvent.click(screen.getByRole('button', { name: 'Выйти' }));
    expect(props.onProfile).toHaveBeenCalledOnce();
    expect(props.onLogout).toHaveBeenCalledOnce();

    rerender(<Sidebar current="other" skinBase64={pngOf(64)} {...props} />);
    expect(document.querySelector('.server-chip.active')).toBeNull();
    expect(document.querySelector('.avatar-face')).not.toBeNull();
  });

  it('crops the face of both skin layouts', () => {
    expect(faceStyle(pngOf(64))).toMatchObject({ backgroundSize: '800% 800%', backgroundPosition: '14.2857% 14.2857%' });
    expect(faceStyle(pngOf(32))).toMatchObject({ backgroundSize: '800% 400%', backgroundPosition: '14.2857% 33.3333%' });
    expect(faceStyle('not base64!')).toMatchObject({ backgroundSize: '800% 800%' });
  });

  it('names each server chip for assistive technology by the server\'s name', () => {
    render(<Sidebar current="create" skinBase64={null} onSelect={() => {}} onProfile={() => {}} onLogout={() => {}} />);
    expect(screen.getByRole('button', { name: 'Kelvaron Community' })).toHaveClass('server-chip', 'active');
  });

  it('names the server in a tooltip on hover', async () => {
    const user = userEvent.setup();
    render(<Sidebar current="create" skinBase64={null} onSelect={() => {}} onProfile={() => {}} onLogout={() => {}} />);
    await user.hover(document.querySelector('.server-chip'));
    expect(await screen.findByRole('tooltip', {}, { timeout: 2000 })).toHaveTextContent('Kelvaron Community');
  });
});
