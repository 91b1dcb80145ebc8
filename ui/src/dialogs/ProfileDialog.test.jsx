import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import ProfileDialog from './ProfileDialog.jsx';
import { failure, installFakeBridge } from '../test/fakeBridge.js';
import { activateWindow, deactivateWindow, minimiseWindow } from '../test/windowFocus.js';

// The viewer library, recorded: what each viewer was made with, where the camera went, and
// whether it was let go.
const viewers = vi.hoisted(() => ({ made: [], fail: null }));
vi.mock('skinview3d', () => ({
  IdleAnimation: class IdleAnimation {},
  SkinViewer: class SkinViewer {
    constructor(options) {
      if (viewers.fail) throw viewers.fail;
      this.options = options;
      this.disposed = false;
      this.looksAt = null;
      this.camera = {
        position: { set: (...xyz) => (this.cameraAt = xyz) },
        lookAt: (...xyz) => (this.looksAt = xyz),
      };
      viewers.made.push(this);
    }
    dispose() {
      this.disposed = true;
    }
  },
}));

// jsdom loads no pictures: each test file holds its own size as text ("64x32"); a file
// without one is no picture and fails to load.
class FakePicture {
  set src(url) {
    const text = atob(url.slice(url.indexOf(',') + 1));
    const match = /^(\d+)x(\d+)/.exec(text);
    this.naturalWidth = match ? Number(match[1]) : 0;
    this.naturalHeight = match ? Number(match[2]) : 0;
    setTimeout(() => (match ? this.onload() : this.onerror()), 0);
  }
}

const SKIN = { pngBase64: 'AAAA', model: 'classic' };
const pngFile = (name) => new File([name], `${name}.png`, { type: 'image/png' });
const dataUrlOf = (name) => `data:image/png;base64,${btoa(name)}`;

beforeEach(() => {
  viewers.made.length = 0;
  viewers.fail = null;
  vi.stubGlobal('Image', FakePicture);
});
afterEach(() => {
  vi.unstubAllGlobals();
});

function open({ skin = SKIN, replies = {} } = {}) {
  const bridge = installFakeBridge({
    skin_set: ({ payload }) => ({ pngBase64: 'NEW', model: payload.model }),
    skin_set_model: ({ model }) => ({ pngBase64: 'AAAA', model }),
    skin_reset: { pngBase64: 'DEFAULT', model: 'classic' },
    ...replies,
  });
  const onChange = vi.fn();
  const view = render(<ProfileDialog skin={skin} nickname="Steve" onChange={onChange} onClose={() => {}} />);
  return { bridge, onChange, view, user: userEvent.setup() };
}

const fileField = () => document.querySelector('.dropzone input[type="file"]');

describe('profile dialog', { timeout: 20000 }, () => {
  it.each([
    ['64x64', true],
    ['64x32', true],
    ['64x48', false],
    ['128x128', false],
    ['32x32', false],
    ['broken', false],
  ])('takes %s: %s', async (name, accepted) => {
    const { bridge, onChange, user } = open();
    await user.upload(fileField(), pngFile(name));
    if (accepted) {
      await waitFor(() => expect(onChange).toHaveBeenCalledWith({ pngBase64: 'NEW', model: 'classic' }));
      expect(bridge.callsOf('skin_set')).toEqual([{ payload: { dataUrl: dataUrlOf(name), model: 'classic' } }]);
      expect(document.querySelector('.form-error')).toBeNull();
    } else {
      expect(await screen.findByText('Нужен PNG-скин 64×64 (или 64×32)')).toHaveClass('form-error');
      expect(bridge.count('skin_set')).toBe(0);
      expect(onChange).not.toHaveBeenCalled();
    }
  });

  it.each([
    ['one byte over the bound', 1024 * 1024 + 1, false],
    ['exactly the bound', 1024 * 1024, true],
  ])('a 64x64 file of %s: refused unread, or taken', async (_, bytes, accepted) => {
    const { bridge, user } = open();
    const read = vi.spyOn(FileReader.prototype, 'readAsDataURL');
    const name = '64x64';
    await user.upload(fileField(), new File([name.padEnd(bytes, ' ')], 'big.png', { type: 'image/png' }));
    if (accepted) {
      await waitFor(() => expect(bridge.count('skin_set')).toBe(1));
    } else {
      expect(await screen.findByText('Нужен PNG-скин 64×64 (или 64×32)')).toHaveClass('form-error');
      expect(read).not.toHaveBeenCalled();
      expect(bridge.count('skin_set')).toBe(0);
    }
    read.mockRestore();
  });

  it('clears the error with the next file and takes the same file twice', async () => {
    const { bridge, user } = open();
    await user.upload(fileField(), pngFile('32x32'));
    await screen.findByText('Нужен PNG-скин 64×64 (или 64×32)');
    await user.upload(fileField(), pngFile('64x64'));
    await waitFor(() => expect(bridge.count('skin_set')).toBe(1));
    expect(screen.queryByText('Нужен PNG-скин 64×64 (или 64×32)')).toBeNull();
    await user.upload(fileField(), pngFile('64x64'));
    await waitFor(() => expect(bridge.count('skin_set')).toBe(2));
  });

  it('takes the first of the dropped files and marks the zone while dragging', async () => {
    const { bridge } = open();
    const zone = document.querySelector('.dropzone');
    fireEvent.dragOver(zone);
    expect(zone).toHaveClass('dropzone', 'drag');
    fireEvent.dragLeave(zone);
    expect(zone).not.toHaveClass('drag');
    fireEvent.dragOver(zone);
    fireEvent.drop(zone, { dataTransfer: { files: [pngFile('64x32'), pngFile('64x64 second')] } });
    expect(zone).not.toHaveClass('drag');
    await waitFor(() => expect(bridge.count('skin_set')).toBe(1));
    expect(bridge.callsOf('skin_set')[0].payload.dataUrl).toBe(dataUrlOf('64x32'));
  });

  it('opens the file chooser from a click on the zone', async () => {
    const { user } = open();
    const opened = vi.spyOn(fileField(), 'click');
    await user.click(screen.getByText('Перетащите PNG или нажмите'));
    expect(opened).toHaveBeenCalledTimes(1);
  });

  it('is reached with Tab after the model buttons, named, and opens the chooser on Enter and Space', async () => {
    const { user } = open();
    const opened = vi.spyOn(fileField(), 'click');
    screen.getByRole('button', { name: 'Slim' }).focus();
    await user.tab();
    const zone = screen.getByRole('button', { name: 'Файл скина Перетащите PNG или нажмите' });
    expect(zone).toHaveClass('dropzone');
    expect(zone).toHaveFocus();
    await user.keyboard('{Enter}');
    expect(opened).toHaveBeenCalledTimes(1);
    await user.keyboard(' ');
    expect(opened).toHaveBeenCalledTimes(2);
    await user.keyboard('a');
    expect(opened).toHaveBeenCalledTimes(2);
    await user.tab();
    expect(screen.getByRole('button', { name: 'Сбросить к стандартному' })).toHaveFocus();
  });

  it.each([
    ['choosing a model', 'Slim'],
    ['resetting the skin', 'Сбросить к стандартному'],
  ])('takes the refusal of the last file away on %s', async (_, button) => {
    const { user } = open();
    await user.upload(fileField(), pngFile('32x32'));
    await screen.findByText('Нужен PNG-скин 64×64 (или 64×32)');
    await user.click(screen.getByRole('button', { name: button }));
    expect(document.querySelector('.form-error')).toBeNull();
  });

  it('stores the model and shows the preview in it, also without a custom skin', async () => {
    const { bridge, onChange, user } = open();
    expect(screen.getByRole('button', { name: 'Classic' })).toHaveClass('on');
    await user.click(screen.getByRole('button', { name: 'Slim' }));
    expect(screen.getByRole('button', { name: 'Slim' })).toHaveClass('on');
    expect(bridge.callsOf('skin_set_model')).toEqual([{ model: 'slim' }]);
    await waitFor(() => expect(onChange).toHaveBeenCalledWith({ pngBase64: 'AAAA', model: 'slim' }));
    expect(viewers.made.at(-1).options.model).toBe('slim');
    // An upload after that goes out with the chosen model.
    await user.upload(fileField(), pngFile('64x64'));
    await waitFor(() => expect(bridge.callsOf('skin_set')[0].payload.model).toBe('slim'));
  });

  it('resets to the default skin and takes the model of the reply', async () => {
    const { onChange, user } = open({ skin: { pngBase64: 'AAAA', model: 'slim' } });
    expect(screen.getByRole('button', { name: 'Slim' })).toHaveClass('on');
    await user.click(screen.getByRole('button', { name: 'Сбросить к стандартному' }));
    await waitFor(() => expect(onChange).toHaveBeenCalledWith({ pngBase64: 'DEFAULT', model: 'classic' }));
    expect(screen.getByRole('button', { name: 'Classic' })).toHaveClass('on');
  });

  it('keeps the model choice and hands nothing on when a command fails', async () => {
    const { onChange, user } = open({ replies: { skin_set_model: failure('нет') } });
    await user.click(screen.getByRole('button', { name: 'Slim' }));
    await act(async () => {});
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Slim' })).toHaveClass('on');
  });

  it('reads "скин не задан" without a skin', () => {
    open({ skin: null });
    expect(screen.getByText('скин не задан')).toHaveClass('skin-empty');
    expect(document.querySelector('canvas')).toBeNull();
  });
});

describe('3D preview', { timeout: 20000 }, () => {
  it('puts a viewer on a 210 px canvas with the camera at (0, 20, 42) looking at (0, 20, 0)', () => {
    open();
    const canvas = document.querySelector('.skin-preview canvas');
    expect([canvas.width, canvas.height]).toEqual([210, 210]);
    const viewer = viewers.made.at(-1);
    const { canvas: drawnOn, animation, ...options } = viewer.options;
    expect(drawnOn).toBe(canvas);
    expect(options).toEqual({ width: 210, height: 210, skin: 'data:image/png;base64,AAAA', model: 'default' });
    expect(animation.constructor.name).toBe('IdleAnimation');
    expect(viewer.cameraAt).toEqual([0, 20, 42]);
    expect(viewer.looksAt).toEqual([0, 20, 0]);
  });

  it('lets the old viewer go when the skin changes and when the dialog closes', () => {
    const { view } = open();
    const first = viewers.made.at(-1);
    view.rerender(<ProfileDialog skin={{ pngBase64: 'BBBB', model: 'classic' }} nickname="Steve" onChange={() => {}} onClose={() => {}} />);
    expect(first.disposed).toBe(true);
    const second = viewers.made.at(-1);
    expect(second.options.skin).toBe('data:image/png;base64,BBBB');
    view.unmount();
    expect(second.disposed).toBe(true);
  });

  it('holds the same viewer still while the window is inactive or minimised, and lets it go on after', () => {
    open();
    const viewer = viewers.made.at(-1);
    expect(viewer.renderPaused).toBeFalsy();
    for (const away of [deactivateWindow, minimiseWindow]) {
      act(away);
      expect(viewer.renderPaused).toBe(true);
      act(activateWindow);
      expect(viewer.renderPaused).toBe(false);
    }
    expect(viewers.made).toEqual([viewer]);
    expect(viewer.disposed).toBe(false);
  });

  it.each([
    ['inactive', deactivateWindow],
    ['minimised', minimiseWindow],
  ])('gives a model or skin chosen while the window is %s a viewer held still until the window is active', async (_, away) => {
    const { view, user } = open();
    act(away);
    await user.click(screen.getByRole('button', { name: 'Slim' }));
    const slim = viewers.made.at(-1);
    expect(slim.options.model).toBe('slim');
    expect(slim.renderPaused).toBe(true);
    view.rerender(<ProfileDialog skin={{ pngBase64: 'BBBB', model: 'slim' }} nickname="Steve" onChange={() => {}} onClose={() => {}} />);
    const chosen = viewers.made.at(-1);
    expect(chosen).not.toBe(slim);
    expect(chosen.options.skin).toBe('data:image/png;base64,BBBB');
    expect(chosen.renderPaused).toBe(true);
    act(activateWindow);
    expect(chosen.renderPaused).toBe(false);
    expect(chosen.disposed).toBe(false);
  });

  it('shows the error box when no viewer can be made, and stays in it', () => {
    viewers.fail = new Error('Error creating WebGL context.');
    const { view } = open();
    expect(screen.getByText('Скин 3D: Error creating WebGL context.')).toBeInTheDocument();
    expect(document.querySelector('.skin-preview canvas')).toBeNull();
    viewers.fail = null;
    view.rerender(<ProfileDialog skin={{ pngBase64: 'BBBB', model: 'classic' }} nickname="Steve" onChange={() => {}} onClose={() => {}} />);
    expect(screen.getByText('Скин 3D: Error creating WebGL context.')).toBeInTheDocument();
    expect(viewers.made).toHaveLength(0);
  });
});
