import { describe, expect, it } from 'vitest';
import { IDLE, PREPARING, afterEvent, afterPoll } from './launchState.js';

const progress = (stage, done = 1, total = 4) => ({ running: false, stage, file: null, done, total, speed: 10 });
const working = { game: 'working', progress: progress('Ресурсы') };
const running = { game: 'running', progress: null };

describe('following a launch', () => {
  // before, what arrives, after
  it.each([
    ['poll: running wins over its stage', working, ['poll', { ...progress('Моды'), running: true }], running],
    ['poll: a stage shows with its record', IDLE, ['poll', progress('Клиент')], { game: 'working', progress: progress('Клиент') }],
    ['poll: "Запуск" keeps the shown record', PREPARING, ['poll', progress('Запуск', 0, 1)], PREPARING],
    ['poll: "Запуск" turns idle into working', IDLE, ['poll', progress('Запуск', 0, 1)], { game: 'working', progress: null }],
    ['poll: "Запуск" never ends running', running, ['poll', progress('Запуск', 0, 1)], running],
    ['poll: an empty stage is idle', working, ['poll', progress('', 0, 0)], IDLE],
    ['poll: an empty stage ends running', running, ['poll', progress('', 0, 0)], IDLE],
    ['game:progress shows its record', PREPARING, ['game:progress', progress('Java')], { game: 'working', progress: progress('Java') }],
    ['game:progress keeps running', running, ['game:progress', progress('Java')], { game: 'running', progress: progress('Java') }],
    ['game:state running', working, ['game:state', 'running'], running],
    ['game:state idle', running, ['game:state', 'idle'], IDLE],
    ['game:exit', running, ['game:exit', 0], IDLE],
    ['game:exit without a code', working, ['game:exit', null], IDLE],
    ['game:error', working, ['game:error', 'Не удалось скачать Java'], IDLE],
    ['game:log changes nothing', working, ['game:log', 'line'], working],
  ])('%s', (_, before, [input, payload], after) => {
    const next = input === 'poll' ? afterPoll(before, payload) : afterEvent(before, input, payload);
    expect(next).toEqual(after);
  });
});
