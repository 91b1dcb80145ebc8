export default function ToggleSwitch({ on, onClick }) {
  return (
    <button type="button" className={on ? 'switch on' : 'switch'} role="switch" aria-checked={on} onClick={onClick}>
      <i />
    </button>
  );
}
