/*
 * Stand-in for the launcher's window.external, for building the login and game pages in an
 * ordinary browser. Include it before the page's own script:
 *
 *   <script src="external-standin.js" data-window="login"></script>   (or data-window="game")
 *
 * It offers the same eight commands with the same argument counts and refuses what the
 * launcher refuses: an unknown name, a wrong number of arguments, and a null argument. Every
 * call is logged to the console and to a small panel on the page, with what the launcher would
 * do. Optional attributes: data-panel="off" hides the panel; data-main-page-seen="true" acts
 * as if the main page (an address holding web\main) had been shown before, which the game
 * client hand-off needs (a browser turns that backslash into '/', so it cannot be visited here).
 * ExternalStandin.navigate(url) logs what the launcher would do on a top-level navigation to
 * url (navigations inside frames never hand over).
 *
 * It does nothing inside the launcher itself: the launcher's browser engine has no Proxy, and
 * there the real window.external must stay in place.
 */
(function (global) {
  'use strict';
  if (typeof Proxy === 'undefined' || !global.document) return;

  var script = document.currentScript;
  var state = {
    window: (script && script.getAttribute('data-window')) || 'login',
    panel: !(script && script.getAttribute('data-panel') === 'off'),
    fullScreen: false,
    loginMinimised: false,
    gameTitle: null,
    mainPageSeen: !!(script && script.getAttribute('data-main-page-seen') === 'true')
  };
  var log = [];

  // The launcher hands each argument over as text, converted as the system converts a script
  // value: numbers with up to 15 significant digits, booleans as -1 and 0.
  function numberText(n) {
    if (isNaN(n)) return 'NAN';
    if (!isFinite(n)) return n > 0 ? 'INF' : '-INF';
    if (n === Math.floor(n) && Math.abs(n) < 2147483648) return String(n);
    var exp = n.toExponential(14);
    var at = exp.indexOf('e');
    var exponent = parseInt(exp.slice(at + 1), 10);
    if (exponent < -4 || exponent >= 15) {
      var mantissa = exp.slice(0, at).replace(/\.?0+$/, '');
      var digits = String(Math.abs(exponent));
      return mantissa + 'E' + (exponent < 0 ? '-' : '+') + (digits.length < 2 ? '0' : '') + digits;
    }
    return n.toFixed(Math.max(0, 14 - exponent)).replace(/(\.\d*?)0+$/, '$1').replace(/\.$/, '');
  }

  function argumentText(value, name, index) {
    if (value === null)
      throw refuse(name, 'argument ' + (index + 1) + ' is null, which the launcher cannot turn into text');
    if (value === undefined) return '';
    if (typeof value === 'string') return value;
    if (typeof value === 'number') return numberText(value);
    if (typeof value === 'boolean') return value ? '-1' : '0';
    return String(value);
  }

  // Hand-off: after a navigation to an address holding "web\main", an http:// address with a
  // '#' starts the game client with "<fragment>|<address up to its last '/'>". A text with a
  // double quote or a control character could change the client's command line: the launcher
  // starts nothing then, and the page opens.
  function unsafe(text) {
    return /["\u0000-\u001f\u007f]/.test(text);
  }

  function handOff(url) {
    url = String(url);
    if (url.indexOf('web\\main') >= 0) state.mainPageSeen = true;
    if (!state.mainPageSeen || url.indexOf('http://') < 0) return null;
    var hash = url.indexOf('#');
    if (hash < 0) return null;
    var params = url.slice(hash + 1) + '|' + url.slice(0, url.lastIndexOf('/') + 1);
    return unsafe(params) ? null : params;
  }

  function handOffText(params) {
    var text = 'hand-off: the game client starts with "' + params + '" and the launcher ends';
    var parts = params.split(/ +/).filter(function (p) { return p; }).length;
    if (parts > 1)
      text += ' (the client sees ' + parts + ' arguments: spaces split the text)';
    return text;
  }

  // The game window's title label is 70 x 18 pixels in a 9-point font: about five Chinese
  // characters or ten Latin letters. A rough width at 100 % display scaling.
  function titleWidth(text) {
    var width = 0;
    for (var i = 0; i < text.length; i++) width += text.charCodeAt(i) >= 0x2e80 ? 12 : 6;
    return width;
  }

  function meantFor(kind) {
    return kind === state.window ? '' : ' (meant for the ' + kind + ' window: in the ' +
      state.window + ' window the launcher does nothing)';
  }

  var commands = {
    home: { args: 0, effect: function () {
      return 'reloads the page shown now (it does not go to a start page)';
    } },
    set_name: { args: 1, effect: function (a) {
      if (state.window === 'game') state.gameTitle = a[0];
      var text = 'the game window title becomes "' + a[0] + '"' + meantFor('game');
      var width = titleWidth(a[0]);
      if (width > 70)
        text += '; at about ' + width + ' px it is wider than the 70 x 18 title label, which ' +
          'cuts it';
      return text;
    } },
    show_game: { args: 1, effect: function (a) {
      var params = handOff(a[0]);
      var text = 'hides the login window background and opens the game window at ' + a[0] +
        '; this call returns only when the game window closes, and then the launcher ends' +
        meantFor('login');
      if (state.window === 'login' && !state.loginMinimised)
        text += '; the login page and its buttons stay on screen (call close_login() first)';
      if (params !== null) text += '; ' + handOffText(params);
      return text;
    } },
    close_login: { args: 0, effect: function () {
      if (state.window === 'login') state.loginMinimised = true;
      return 'minimises the login window' + meantFor('login');
    } },
    show_login: { args: 0, effect: function () {
      if (state.window === 'login') state.loginMinimised = false;
      return 'restores the login window' + meantFor('login');
    } },
    clear_cache: { args: 0, effect: function () {
      return "deletes every entry of the system's browser cache";
    } },
    full_screen: { args: 0, effect: function () {
      if (state.window !== 'game') return 'nothing' + meantFor('game');
      if (state.fullScreen) return 'nothing: the game window is already full screen';
      state.fullScreen = true;
      return 'the game window fills the screen';
    } },
    set_window: { args: 0, effect: function () {
      if (state.window !== 'game') return 'nothing' + meantFor('game');
      if (!state.fullScreen) return 'nothing: the game window is not full screen';
      state.fullScreen = false;
      return 'the game window leaves full screen and returns to its place';
    } }
  };

  function record(entry) {
    log.push(entry);
    var line = '[launcher] ' + entry.call + (entry.ok ? ' -> ' : ' REFUSED: ') + entry.effect;
    if (entry.ok) console.info(line); else console.error(line);
    showInPanel(entry);
  }

  function refuse(name, why) {
    var error = new TypeError('window.external.' + name + ': ' + why);
    error.launcherRefusal = true;
    return error;
  }

  function describeCall(name, args) {
    return name + '(' + Array.prototype.map.call(args, function (v) {
      return typeof v === 'string' ? JSON.stringify(v) : String(v);
    }).join(', ') + ')';
  }

  function run(name, args, how) {
    var command = commands[name];
    var call = describeCall(name, args) + (how ? ' [' + how + ']' : '');
    try {
      if (args.length !== command.args)
        throw refuse(name, 'takes ' + command.args + ' argument' + (command.args === 1 ? '' : 's') +
          ', not ' + args.length + '; the launcher refuses the call and nothing runs');
      var texts = [];
      for (var i = 0; i < args.length; i++) texts.push(argumentText(args[i], name, i));
      record({ command: name, call: call, args: texts, ok: true, effect: command.effect(texts) });
      return undefined;  // no command gives the page a value
    } catch (error) {
      if (error.launcherRefusal)
        record({ command: name, call: call, args: [], ok: false, effect: error.message });
      throw error;
    }
  }

  // The launcher treats reading a method like calling it with no arguments: reading
  // window.external.home runs home, and reading set_name is a call with too few arguments.
  // A read that is not followed by a call in the same step is reported that way.
  function method(name) {
    var read = { called: false };
    Promise.resolve().then(function () {
      if (read.called) return;
      var command = commands[name];
      record({ command: name, call: name + ' [property read]', args: [], ok: command.args === 0,
        effect: command.args === 0
          ? 'the launcher runs the command on a mere read: ' + command.effect([])
          : 'the launcher treats the read as a call with no arguments and refuses it (' +
            name + ' takes ' + command.args + ')' });
    });
    return function () {
      read.called = true;
      return run(name, arguments, '');
    };
  }

  var external = new Proxy({}, {
    get: function (target, name) {
      if (typeof name === 'symbol') return undefined;
      if (Object.prototype.hasOwnProperty.call(commands, name)) return method(name);
      var error = refuse(name, 'the launcher has no command of this name (names are case-sensitive)');
      record({ command: name, call: name, args: [], ok: false, effect: error.message });
      throw error;
    },
    // An assignment reaches the launcher as a call with the assigned value as its argument.
    set: function (target, name, value) {
      if (typeof name === 'symbol' || !Object.prototype.hasOwnProperty.call(commands, name)) {
        var error = refuse(String(name), 'the launcher has no command of this name');
        record({ command: String(name), call: String(name) + ' = ...', args: [], ok: false,
          effect: error.message });
        throw error;
      }
      run(name, [value], 'assignment');
      return true;
    },
    has: function (target, name) {
      return Object.prototype.hasOwnProperty.call(commands, name);
    }
  });

  Object.defineProperty(global, 'external', { value: external, configurable: true, writable: true });

  var panel = null;
  function showInPanel(entry) {
    if (!state.panel) return;
    if (!panel) {
      if (!document.body) return;
      panel = document.createElement('div');
      panel.id = 'external-standin-log';
      panel.setAttribute('style', 'position:fixed;right:6px;bottom:6px;width:420px;max-height:40%;' +
        'overflow:auto;z-index:2147483647;font:11px/1.4 monospace;background:rgba(20,20,30,.92);' +
        'color:#ddd;padding:6px 8px;border-radius:4px;box-shadow:0 2px 8px rgba(0,0,0,.5)');
      var title = document.createElement('div');
      title.textContent = 'window.external stand-in (' + state.window + ' window)';
      title.setAttribute('style', 'color:#9cf;margin-bottom:4px');
      panel.appendChild(title);
      document.body.appendChild(panel);
    }
    var line = document.createElement('div');
    line.className = entry.ok ? 'ok' : 'refused';
    line.style.color = entry.ok ? '#bfe6a8' : '#ff9c9c';
    line.textContent = entry.call + (entry.ok ? ' \u2192 ' : ' \u2717 ') + entry.effect;
    panel.appendChild(line);
    panel.scrollTop = panel.scrollHeight;
  }

  handOff(global.location.href);

  global.ExternalStandin = {
    log: log,
    state: state,
    commands: Object.keys(commands),
    argumentText: function (value) { return argumentText(value, '(test)', 0); },
    handOffParams: handOff,
    navigate: function (url) {
      var params = handOff(url);
      record({ command: '(navigation)', call: 'navigate ' + url, args: [String(url)], ok: true,
        effect: params === null ? 'the page opens (no hand-off)' : handOffText(params) });
      return params;
    },
    configure: function (options) {
      for (var key in options) if (Object.prototype.hasOwnProperty.call(state, key)) state[key] = options[key];
    }
  };
})(window);
