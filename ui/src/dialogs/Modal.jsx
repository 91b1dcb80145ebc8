import * as Dialog from '@radix-ui/react-dialog';
import { motion } from 'framer-motion';
import { X } from 'lucide-react';

const BOX_EASE = [0.22, 1, 0.36, 1];

// The page's one dialog frame. It stays open for as long as its owner renders it; Escape and
// the close button ask the owner to remove it through `onClose`.
export default function Modal({ title, onClose, children, wide = false, xwide = false }) {
  const size = xwide ? ' xwide' : wide ? ' wide' : '';
  return (
    <Dialog.Root open modal onOpenChange={(open) => !open && onClose?.()}>
      <Dialog.Portal>
        <Dialog.Overlay asChild>
          <motion.div
            className="modal-veil"
            initial={{ opacity: 0 }}
            animate={{ opacity: 1 }}
            transition={{ duration: 0.18 }}
          />
        </Dialog.Overlay>
        <Dialog.Content className="modal-center" aria-describedby={undefined}>
          <motion.div
            className={`modal${size}`}
            initial={{ opacity: 0, scale: 0.96, y: 12 }}
            animate={{ opacity: 1, scale: 1, y: 0 }}
            transition={{ duration: 0.2, ease: BOX_EASE }}
          >
            <div className="modal-head">
              <Dialog.Title className="modal-title">{title}</Dialog.Title>
              <Dialog.Close className="icon-btn modal-close" aria-label="Закрыть">
                <X size={12} strokeWidth={1.4} />
              </Dialog.Close>
            </div>
            <div className="modal-body">{children}</div>
          </motion.div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
