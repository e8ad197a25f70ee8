// Replaying a session (sessions.js): the program started again on the session's file, and the
// frame it stands at beside the bar's buttons while it plays.
import { say } from './bar.js';
import { leaveRunningEditor } from './leaving.js';
import { restart } from './program.js';

// Outside the game folder: a replay takes its levels from the session, never from the folder.
export const REPLAY_FILE = '/replay.vrec';
const replayFrame = document.getElementById('replay-frame');

// The frame counter beside the bar's buttons while a replay plays (the title says it too).
export function showReplayFrame(module) {
  const on = module._web_replaying() !== 0;
  replayFrame.hidden = !on;
  if (on) replayFrame.textContent = document.title.split(' (Space')[0];
}

// Replays the session `data` (its records as they are) from its start (sessions.js).
export async function replaySession(name, data) {
  if (!(await leaveRunningEditor())) return false;
  say(`Replaying ${name}: Space pauses, . plays one frame, + and - change the speed, Enter takes over.`);
  restart({ replay: { name, data } });
  return true;
}
