// The community's servers as the page lists them.
export const SERVERS = [
  {
    id: 'create',
    tag: 'CREATE-СЕРВЕР',
    name: 'Kelvaron Community',
    subtitle: '— Индустриальная сборка',
    description: 'Заводишь конвейер — и день пролетает. Механизмы, поезда, автоматизация.',
    address: 'play.kelvaron.example',
    version: '1.21.1',
  },
];

export const serverById = (id) => SERVERS.find((s) => s.id === id) ?? SERVERS[0];
