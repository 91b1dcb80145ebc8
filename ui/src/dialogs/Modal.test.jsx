import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import Modal from './Modal.jsx';

describe('dialog frame', () => {
  it('labels the dialog with its title, focuses the close button and closes on Escape or the button', async () => {
    const onClose = vi.fn();
    const user = userEvent.setup();
    render(
      <Modal title="Настройки" onClose={onClose}>
        <p>содержимое</p>
      </Modal>,
    );
    const dialog = screen.getByRole('dialog', { name: 'Настройки' });
    expect(dialog).toHaveTextContent('содержимое');
    const close = screen.getByRole('button', { name: 'Закрыть' });
    expect(close).toHaveFocus();
    await user.keyboard('{Escape}');
    await user.click(close);
    expect(onClose).toHaveBeenCalledTimes(2);
    // It stays until its owner removes it.
    expect(screen.getByRole('dialog')).toBeInTheDocument();
  });

  it.each([
    [{}, 'modal'],
    [{ wide: true }, 'modal wide'],
    [{ xwide: true }, 'modal xwide'],
    [{ wide: true, xwide: true }, 'modal xwide'],
  ])('size %o gives the box class %s', (flags, className) => {
    render(<Modal title="T" onClose={() => {}} {...flags} />);
    expect(document.querySelector('.modal-center > div').className).toBe(className);
  });
});
