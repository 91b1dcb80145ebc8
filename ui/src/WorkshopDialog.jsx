import Modal from './Modal.jsx';

// The Workshop of colour themes.
export default function WorkshopDialog({ onClose }) {
  return <Modal title="Workshop — стилистики лаунчера" onClose={onClose} xwide />;
}
