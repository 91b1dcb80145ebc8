import Modal from './Modal.jsx';

// The dialog "Профиль": the skin in 3D, its model and file.
export default function ProfileDialog({ onClose }) {
  return <Modal title="Профиль" onClose={onClose} />;
}
