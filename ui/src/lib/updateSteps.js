// The steps of the settings dialog's update block. The block never returns to "idle" while the
// dialog is open; a new dialog starts afresh.
export const INITIAL_UPDATE = { step: 'idle', check: null, error: '', downloaded: false };

const errorText = (failure) => (failure instanceof Error ? failure.message : String(failure));

// Runs the check from "idle"; `report` receives each new state.
export async function runCheck(api, state, report) {
  report({ ...state, step: 'checking' });
  try {
    const check = await api.app.updateCheck();
    report({ ...state, check, step: check?.available ? 'available' : 'uptodate' });
  } catch (failure) {
    report({ ...state, error: errorText(failure), step: 'error' });
  }
}

// Downloads from "available".
export async function runDownload(api, state, report) {
  report({ ...state, step: 'installing' });
  try {
    await api.app.updateInstall();
    report({ ...state, downloaded: true, step: 'uptodate' });
  } catch (failure) {
    report({ ...state, error: errorText(failure), step: 'error' });
  }
}
