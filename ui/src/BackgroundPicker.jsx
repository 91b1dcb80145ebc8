import Modal from './Modal.jsx';

// The dialog "Фон лаунчера": the background list by category, own pictures added and removed.
export default function BackgroundPicker({ onClose }) {
  return <Modal title="Фон лаунчера" onClose={onClose} wide />;
}
