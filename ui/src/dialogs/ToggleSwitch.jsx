// `labelledBy`: the id of the text beside it that says which setting it switches.
export default function ToggleSwitch({ on, onClick, labelledBy }) {
  return (
    <button
      type="button"
      className={on ? 'switch on' : 'switch'}
      role="switch"
      aria-checked={on}
      aria-labelledby={labelledBy}
      onClick={onClick}
    >
      <i />
    </button>
  );
}
