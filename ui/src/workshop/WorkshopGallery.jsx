// The cards of the Workshop's two list tabs: the catalogue with likes and installs ("Обзор"),
// and the player's own works with their counters and removal ("Мои работы").
import { motion } from 'framer-motion';
import { useId } from 'react';
import { Download, Heart, Trash } from 'lucide-react';
import { CardMiniature } from './ThemeMiniature.jsx';
import { shownColors } from '../lib/themeColors.js';
import { cardKeys, entranceDelay } from '../lib/workshopModel.js';

function CardPreview({ item, badge }) {
  return (
    <div className="ws-item-preview" style={{ background: shownColors(item.theme).bg }}>
      {item.preview && <img className="ws-item-bg" src={item.preview} alt="" />}
      <CardMiniature item={item} />
      {badge && <span className="ws-item-badge">Установлена</span>}
    </div>
  );
}

// The paragraph is cut to a few lines; `tooltip` carries its whole text. The title's id names
// the card's buttons.
function CardInfo({ item, titleId, tooltip, children }) {
  return (
    <div className="ws-item-info">
      <b id={titleId}>{item.title}</b>
      <div className="ws-item-author">{item.author}</div>
      <p title={tooltip}>{children}</p>
    </div>
  );
}

// Buttons read their own text followed by the work's title; the like button, whose text is only
// its count, says what the count is.
function CatalogueCard({ item, index, onLike, onInstall }) {
  const titleId = useId();
  const installId = useId();
  return (
    <motion.div
      className={`ws-item${item.installed ? ' installed' : ''}`}
      initial={{ opacity: 0, y: 12 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ delay: entranceDelay(index) }}
    >
      <CardPreview item={item} badge={item.installed} />
      <CardInfo item={item} titleId={titleId} tooltip={item.description}>
        {item.description}
      </CardInfo>
      <div className="ws-item-foot">
        <button
          className={`ws-like${item.liked ? ' liked' : ''}`}
          aria-label={`Лайков: ${item.likes}, «${item.title}»`}
          aria-pressed={Boolean(item.liked)}
          onClick={() => onLike(item)}
        >
          <Heart size={13} fill={item.liked ? 'currentColor' : 'none'} /> {item.likes}
        </button>
        <button
          className={`ws-install${item.installed ? ' installed' : ''}`}
          id={installId}
          aria-labelledby={`${installId} ${titleId}`}
          onClick={() => onInstall(item)}
        >
          {item.installed ? (
            'Выбрано'
          ) : (
            <>
              <Download size={13} /> Установить
            </>
          )}
        </button>
      </div>
    </motion.div>
  );
}

function OwnCard({ item, onUninstall }) {
  const titleId = useId();
  const uninstallId = useId();
  return (
    <div className="ws-item">
      <CardPreview item={item} badge={false} />
      <CardInfo item={item} titleId={titleId}>
        Загрузок: {item.downloads} · Лайков: {item.likes}
      </CardInfo>
      <div className="ws-item-foot">
        <button className="ws-uninstall" id={uninstallId} aria-labelledby={`${uninstallId} ${titleId}`} onClick={() => onUninstall(item)}>
          <Trash size={13} /> Удалить
        </button>
      </div>
    </div>
  );
}

const EMPTY_TEXT = {
  browse: 'Ничего не найдено',
  mine: 'Пока нет работ. Создай тему во вкладке «Создать» и опубликуй!',
};

// `tab` is "browse" or "mine".
export default function WorkshopGallery({ tab, items, onLike, onInstall, onUninstall }) {
  const keys = cardKeys(items);
  return (
    <div className="ws-gallery">
      {items.length === 0 && <div className="ws-empty">{EMPTY_TEXT[tab]}</div>}
      {items.map((item, index) =>
        tab === 'mine' ? (
          <OwnCard key={keys[index]} item={item} onUninstall={onUninstall} />
        ) : (
          <CatalogueCard key={keys[index]} item={item} index={index} onLike={onLike} onInstall={onInstall} />
        ),
      )}
    </div>
  );
}
