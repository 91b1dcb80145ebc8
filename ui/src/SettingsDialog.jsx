import Modal from './Modal.jsx';

// The dialog "Настройки".
export default function SettingsDialog({ onClose }) {
  return <Modal title="Настройки" onClose={onClose} wide />;
}
