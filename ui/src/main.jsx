import React from 'react';
import { createRoot } from 'react-dom/client';
import AppRoot from './app/AppRoot.jsx';
import ErrorBoundary from './app/ErrorBoundary.jsx';
import './styles.css';

createRoot(document.getElementById('root')).render(
  <React.StrictMode>
    <ErrorBoundary>
      <AppRoot />
    </ErrorBoundary>
  </React.StrictMode>,
);
