// The page's scripts, in the order the page runs them: the page around the editor (page.js,
// with the parts it uses), then sharing (share.js), the level list (picker.js), the phone's
// layout (phone.js) and the sessions (sessions.js), each of which uses what page.js set up.
// The build makes them one file (rollup); as they are, they run the same from this one.
import './page.js';
import './share.js';
import './picker.js';
import './phone.js';
import './sessions.js';
