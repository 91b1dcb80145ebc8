// How the root follows a launch: its game state ("idle", "working", "running") and the progress
// record the play bar shows, moved by the 500 ms poll's replies and by the launch events.

export const IDLE = Object.freeze({ game: 'idle', progress: null });

// The record the play bar shows from the moment Play is pressed until the native side reports.
export const PREPARING = Object.freeze({
  game: 'working',
  progress: Object.freeze({ stage: 'Подготовка', done: 0, total: 1, speed: 0 }),
});

// "Запуск" is the record `game_launch` stores before its worker reports the first real stage.
const LAUNCH_STAGE = 'Запуск';

export function afterPoll(state, reply) {
  if (reply.running) return { game: 'running', progress: null };
  if (reply.stage && reply.stage !== LAUNCH_STAGE) return { game: 'working', progress: reply };
  if (reply.stage === LAUNCH_STAGE) return { ...state, game: state.game === 'running' ? 'running' : 'working' };
  return IDLE;
}

export function afterEvent(state, event, payload) {
  switch (event) {
    case 'game:progress':
      return { game: state.game === 'running' ? 'running' : 'working', progress: payload };
    case 'game:state':
      return payload === 'running' ? { game: 'running', progress: null } : { ...state, game: 'idle' };
    case 'game:exit':
    case 'game:error':
      return IDLE;
    default:
      return state;
  }
}
