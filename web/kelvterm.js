// The web terminal: xterm.js on a WebSocket that carries the server's telnet
// byte stream. A small telnet client of our own answers the server's option
// offers (window size on, the rest off), doubles IAC in what we send and
// shows code page 437 bytes as the matching Unicode characters.
(function () {
  "use strict";

  var IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
  var OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3, OPT_NAWS = 31;

  // Code page 437, bytes 128..255.
  var CP437_HIGH = "\u00c7\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c4\u00c5\u00c9\u00e6\u00c6\u00f4\u00f6\u00f2\u00fb\u00f9\u00ff\u00d6\u00dc\u00a2\u00a3\u00a5\u20a7\u0192\u00e1\u00ed\u00f3\u00fa\u00f1\u00d1\u00aa\u00ba\u00bf\u2310\u00ac\u00bd\u00bc\u00a1\u00ab\u00bb\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255d\u255c\u255b\u2510\u2514\u2534\u252c\u251c\u2500\u253c\u255e\u255f\u255a\u2554\u2569\u2566\u2560\u2550\u256c\u2567\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256b\u256a\u2518\u250c\u2588\u2584\u258c\u2590\u2580\u03b1\u00df\u0393\u03c0\u03a3\u03c3\u00b5\u03c4\u03a6\u0398\u03a9\u03b4\u221e\u03c6\u03b5\u2229\u2261\u00b1\u2265\u2264\u2320\u2321\u00f7\u2248\u00b0\u2219\u00b7\u221a\u207f\u00b2\u25a0\u00a0";
  var FROM_UNICODE = {};
  for (var i = 0; i < 128; i++) FROM_UNICODE[CP437_HIGH.charCodeAt(i)] = 128 + i;

  var statusEl = document.getElementById("status");
  var barEl = document.getElementById("bar");
  var reconnectEl = document.getElementById("reconnect");

  function setStatus(text, closed) {
    statusEl.textContent = text;
    barEl.className = closed ? "closed" : "";
    reconnectEl.hidden = !closed;
  }

  if (typeof window.Terminal !== "function") {
    setStatus("The terminal files are missing on this server (run scripts/install-web.sh " +
              "and rebuild kelvsrv).", false);
    return;
  }

  var term = new window.Terminal({
    cols: 80, rows: 25, convertEol: false, cursorBlink: true, scrollback: 1000,
    fontFamily: "'DejaVu Sans Mono', 'Cascadia Mono', Consolas, 'Courier New', monospace",
    fontSize: 16
  });
  var fit = window.FitAddon ? new window.FitAddon.FitAddon() : null;
  if (fit) term.loadAddon(fit);
  term.open(document.getElementById("terminal"));
  window.kelvTerm = term;  // the browser test reads the screen through it

  // At least 80 columns: shrink the font until they fit, then fill the window.
  function fitWindow() {
    if (!fit) return;
    var size = 16;
    term.options.fontSize = size;
    var dims = fit.proposeDimensions();
    while (dims && dims.cols < 80 && size > 8) {
      size -= 1;
      term.options.fontSize = size;
      dims = fit.proposeDimensions();
    }
    if (dims && dims.cols > 0 && dims.rows > 0) term.resize(Math.max(dims.cols, 80), dims.rows);
  }

  var ws = null;
  var state = 0;        // telnet parser: 0 data, 1 after IAC, 2 option, 3 sub-negotiation, 4 IAC in it
  var command = 0;
  var nawsOn = false;
  var agreed = {};      // options we have answered, so each is answered once

  function sendBytes(bytes) {
    if (ws && ws.readyState === WebSocket.OPEN) ws.send(new Uint8Array(bytes));
  }

  function sendNaws() {
    if (!nawsOn) return;
    var c = term.cols, r = term.rows;
    var bytes = [IAC, SB, OPT_NAWS];
    [c >> 8, c & 255, r >> 8, r & 255].forEach(function (b) {
      bytes.push(b);
      if (b === IAC) bytes.push(IAC);
    });
    bytes.push(IAC, SE);
    sendBytes(bytes);
  }

  function answer(cmd, opt) {
    var reply;
    if (cmd === DO) {
      if (opt === OPT_NAWS || opt === OPT_BINARY || opt === OPT_SGA) reply = WILL;
      else reply = WONT;
    } else if (cmd === WILL) {
      // The server echoes and sends binary without go-aheads: agree to that.
      if (opt === OPT_ECHO || opt === OPT_SGA || opt === OPT_BINARY) reply = DO;
      else reply = DONT;
    } else {
      reply = cmd === DONT ? WONT : DONT;
    }
    var key = reply + ":" + opt;
    if (!agreed[key]) {
      agreed[key] = true;
      sendBytes([IAC, reply, opt]);
    }
    if (opt === OPT_NAWS) {
      nawsOn = cmd === DO;
      sendNaws();
    }
  }

  function receive(data) {
    var bytes = new Uint8Array(data);
    var text = "";
    for (var i = 0; i < bytes.length; i++) {
      var b = bytes[i];
      switch (state) {
        case 0:
          if (b === IAC) state = 1;
          else text += b < 128 ? String.fromCharCode(b) : CP437_HIGH.charAt(b - 128);
          break;
        case 1:
          if (b === IAC) { text += CP437_HIGH.charAt(IAC - 128); state = 0; }
          else if (b >= WILL && b <= DONT) { command = b; state = 2; }
          else if (b === SB) state = 3;
          else state = 0;
          break;
        case 2:
          answer(command, b);
          state = 0;
          break;
        case 3:
          if (b === IAC) state = 4;
          break;
        case 4:
          state = b === SE ? 0 : 3;
          break;
      }
    }
    if (text) term.write(text);
  }

  // Keys as code page 437 bytes; IAC doubled.
  function sendText(str) {
    var bytes = [];
    for (var i = 0; i < str.length; i++) {
      var c = str.charCodeAt(i);
      var b = c < 128 ? c : FROM_UNICODE[c];
      if (b === undefined) b = 63;  // "?"
      bytes.push(b);
      if (b === IAC) bytes.push(IAC);
    }
    sendBytes(bytes);
  }

  function connect() {
    state = 0;
    nawsOn = false;
    agreed = {};
    term.reset();
    setStatus("Connecting...", false);
    var url = (location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/ws";
    ws = new WebSocket(url);
    ws.binaryType = "arraybuffer";
    ws.onopen = function () {
      setStatus("Connected to " + location.host, false);
      term.focus();
    };
    ws.onmessage = function (ev) {
      if (typeof ev.data !== "string") receive(ev.data);  // the server sends binary only
    };
    ws.onclose = function () {
      ws = null;
      setStatus("Connection closed - reconnect", true);
      term.write("\r\n\x1b[0m\r\n*** Connection closed - press Enter or the Reconnect button to connect again ***\r\n");
    };
  }

  term.onData(function (str) {
    if (!ws) {
      if (str === "\r") connect();
      return;
    }
    sendText(str);
  });
  term.onResize(function () { sendNaws(); });
  reconnectEl.addEventListener("click", function () { if (!ws) connect(); });
  window.addEventListener("resize", fitWindow);

  fitWindow();
  connect();
})();
